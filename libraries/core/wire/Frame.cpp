/*
 * Converts a frame's tag and its parts, such as inertial samples, gain points and the needle
 * position, between native records and FlatBuffers. Small fixed-size values are structs, which
 * create returns by value and a parent table stores inline; the larger records are tables, known
 * by their offset in the builder. A parent therefore builds its vectors and child tables first,
 * holds structs in local storage, and opens its own table last. On the way in, gain points and
 * prescan points check their ranges inside unpack.
 */
#include "core/wire/detail/Frame.h"

#include "core/meta/Record.h"

namespace qov::comm {

// A struct has no vtable, so its fields are found at fixed byte offsets and a changed layout would
// make two peers misread each other. These checks stop the build first. The gain point's 16 bytes
// leave room for two 8-byte numbers.
static_assert(sizeof(fb::sequence_TGCInfo) == 16 && alignof(fb::sequence_TGCInfo) == 8);
static_assert(sizeof(fb::ImageMatch) == 16 && alignof(fb::ImageMatch) == 8);
static_assert(sizeof(fb::Quaternion) == 32 && alignof(fb::Quaternion) == 8);
static_assert(sizeof(fb::prescan_Point) == 16 && alignof(fb::prescan_Point) == 8);

fb::sequence_TGCInfo create(const sequence::TGCInfo& point) {
    return fb::sequence_TGCInfo(point.v, point.d);
}

void unpack(const fb::sequence_TGCInfo& wire, sequence::TGCInfo& point) {
    point.v = wire.v();
    point.d = wire.d();
    // The limits come from qovFields: v from -140 to 140 dB and d from 0 to 500 mm, so a depth of
    // 600 is refused.
    meta::checkRanges(point);
}

fb::ImageMatch create(const TagMatch& match) {
    return fb::ImageMatch(match.first, match.second);
}

void unpack(const fb::ImageMatch& wire, TagMatch& match) {
    match.first = wire.first();
    match.second = wire.second();
}

fb::Quaternion create(const Quaternion& orientation) {
    return fb::Quaternion(orientation.q0, orientation.q1, orientation.q2, orientation.q3);
}

void unpack(const fb::Quaternion& wire, Quaternion& orientation) {
    orientation.q0 = wire.q0();
    orientation.q1 = wire.q1();
    orientation.q2 = wire.q2();
    orientation.q3 = wire.q3();
}

fb::prescan_Point create(const prescan::Point& point) {
    return fb::prescan_Point(point.line, point.sample);
}

void unpack(const fb::prescan_Point& wire, prescan::Point& point) {
    point.line = wire.line();
    point.sample = wire.sample();
    meta::checkRanges(point);
}

Offset<fb::InertialData> create(FlatBufferBuilder& fbb, const InertialData& sample) {
    // Runs while no table is open, since packOptional may write to the builder it is given.
    const auto stationary = packOptional(fbb, sample.stationary);
    fb::Quaternion orientationStorage;
    // The pointer may refer to orientationStorage, so that local has to live until add_orientation
    // copies the struct. A null pointer is skipped by the builder and leaves the field absent.
    const fb::Quaternion* orientation =
        sample.orientation ? structOrNull(*sample.orientation, orientationStorage) : nullptr;

    fb::InertialDataBuilder table(fbb);
    table.add_timestamp(sample.timestamp);
    table.add_gyroscope_x(sample.gyroscopeX);
    table.add_gyroscope_y(sample.gyroscopeY);
    table.add_gyroscope_z(sample.gyroscopeZ);
    table.add_accelerometer_x(sample.accelerometerX);
    table.add_accelerometer_y(sample.accelerometerY);
    table.add_accelerometer_z(sample.accelerometerZ);
    table.add_magnetometer_x(sample.magnetometerX);
    table.add_magnetometer_y(sample.magnetometerY);
    table.add_magnetometer_z(sample.magnetometerZ);
    table.add_roll(sample.roll);
    table.add_pitch(sample.pitch);
    table.add_yaw(sample.yaw);
    table.add_temperature(sample.temperature);
    table.add_orientation(orientation);
    table.add_stationary(stationary);
    return table.Finish();
}

void unpack(const fb::InertialData& wire, InertialData& sample) {
    sample.timestamp = wire.timestamp();
    sample.gyroscopeX = wire.gyroscope_x();
    sample.gyroscopeY = wire.gyroscope_y();
    sample.gyroscopeZ = wire.gyroscope_z();
    sample.accelerometerX = wire.accelerometer_x();
    sample.accelerometerY = wire.accelerometer_y();
    sample.accelerometerZ = wire.accelerometer_z();
    sample.magnetometerX = wire.magnetometer_x();
    sample.magnetometerY = wire.magnetometer_y();
    sample.magnetometerZ = wire.magnetometer_z();
    sample.roll = wire.roll();
    sample.pitch = wire.pitch();
    sample.yaw = wire.yaw();
    sample.temperature = wire.temperature();
    readOptionalStruct(wire.orientation(), sample.orientation);
    readOptional(wire.stationary(), sample.stationary);
}

Offset<fb::NeedlePos> create(FlatBufferBuilder& fbb, const NeedlePos& needle) {
    // Each point has its own storage, because start and end are both still needed when the table
    // is filled; with a shared one the second would overwrite the first.
    fb::prescan_Point startStorage;
    fb::prescan_Point endStorage;
    const fb::prescan_Point* start = structOrNull(needle.start, startStorage);
    const fb::prescan_Point* end = structOrNull(needle.end, endStorage);
    fb::NeedlePosBuilder table(fbb);
    table.add_start(start);
    table.add_end(end);
    return table.Finish();
}

void unpack(const fb::NeedlePos& wire, NeedlePos& needle) {
    // A missing point is read as a zero point and still goes through unpack, so it is
    // range-checked like a received one and replaces what the record held before.
    unpack(wire.start() ? loadStruct<fb::prescan_Point>(wire.start()) : fb::prescan_Point(),
           needle.start);
    unpack(wire.end() ? loadStruct<fb::prescan_Point>(wire.end()) : fb::prescan_Point(),
           needle.end);
}

Offset<fb::FrameTag> create(FlatBufferBuilder& fbb, const FrameTag& tag) {
    const auto tgc = createStructs(fbb, tag.tgc);
    const auto gridValues = createNumbers(fbb, tag.gridValues);
    const auto inertial = createTables(fbb, tag.inertial);
    const auto audio = createNumbers(fbb, tag.audio);
    // Offset 0 stands for no needle; add_needle skips it and the reader finds a null pointer.
    // elements follows the same rule.
    const auto needle = tag.needle ? create(fbb, *tag.needle) : 0;
    const auto elements = tag.elements ? create(fbb, *tag.elements) : 0;
    fb::ImageMatch matchStorage;
    const fb::ImageMatch* match = tag.match ? structOrNull(*tag.match, matchStorage) : nullptr;

    fb::FrameTagBuilder table(fbb);
    table.add_streamId(tag.streamId);
    table.add_timestamp(tag.timestamp);
    table.add_checksum(tag.checksum);
    table.add_tgc(tgc);
    table.add_gridRows(tag.gridRows);
    table.add_gridColumns(tag.gridColumns);
    table.add_gridValues(gridValues);
    table.add_inertial(inertial);
    table.add_audio(audio);
    table.add_heartRate(tag.heartRate);
    table.add_needle(needle);
    table.add_match(match);
    table.add_elements(elements);
    return table.Finish();
}

void unpack(const fb::FrameTag& wire, FrameTag& tag) {
    tag.streamId = wire.streamId();
    tag.timestamp = wire.timestamp();
    tag.checksum = wire.checksum();
    readStructs(wire.tgc(), tag.tgc);
    tag.gridRows = wire.gridRows();
    tag.gridColumns = wire.gridColumns();
    readNumbers(wire.gridValues(), tag.gridValues);
    readTables(wire.inertial(), tag.inertial);
    readNumbers(wire.audio(), tag.audio);
    tag.heartRate = wire.heartRate();
    // needle, match and elements come as pointers that are null when the sender left them out, so
    // the optional readers are given the pointer and not a value.
    readOptionalTable(wire.needle(), tag.needle);
    readOptionalStruct(wire.match(), tag.match);
    readOptionalTable(wire.elements(), tag.elements);
}

QOV_WIRE_MESSAGE(sequence::TGCInfo)
QOV_WIRE_MESSAGE(TagMatch)
QOV_WIRE_MESSAGE(Quaternion)
QOV_WIRE_MESSAGE(prescan::Point)
QOV_WIRE_MESSAGE(InertialData)
QOV_WIRE_MESSAGE(NeedlePos)
QOV_WIRE_MESSAGE(FrameTag)

} // namespace qov::comm
