/*
 * Converts the status report, the freeze, button and shutdown events and cine playback between
 * native records and flatbuffers types. A table's strings and vectors are finished before the
 * table is opened, and unpack reads the same fields back. Enumerations travel as names that must
 * be present on reading, whereas numbers are copied without a range check. A case temperature is a
 * struct, which serves both as a message and as the value of a thermistor entry.
 */
#include "core/wire/detail/Status.h"

namespace qov::comm {

// loadStruct copies this many bytes from a thermistor entry, and a lone reading is accepted as a
// message of 16 bytes or of none, which stands for (0.0, false).
static_assert(sizeof(fb::CaseTemperature) == 16 && alignof(fb::CaseTemperature) == 8);

fb::CaseTemperature create(const CaseTemperature& reading) {
    return fb::CaseTemperature(reading.temperature, reading.error);
}

void unpack(const fb::CaseTemperature& wire, CaseTemperature& reading) {
    reading.temperature = wire.temperature();
    reading.error = wire.error();
}

Offset<fb::StatusInfo> create(FlatBufferBuilder& fbb, const StatusInfo& status) {
    const auto charging = createName(fbb, status.chargingStatus);
    const auto hardware = createName(fbb, status.hardwareVersion);
    // An empty map yields offset 0 and no vector. Otherwise the lambda runs once per thermistor,
    // in key order, before the status table opens, and each run closes its own entry table.
    const auto thermistors = createEntries<fb::EntryCaseTemperature>(
        fbb, status.thermistors,
        [](FlatBufferBuilder& b, const std::string& key, const CaseTemperature& reading) {
            const auto name = b.CreateString(key);
            fb::CaseTemperature storage;
            // A reading of (0.0, false) is all zero, so its entry carries the key alone; the
            // sensor is still in the map when read back.
            const fb::CaseTemperature* value = structOrNull(reading, storage);
            fb::EntryCaseTemperatureBuilder entry(b);
            entry.add_value(value);
            entry.add_key(name);
            return entry.Finish();
        });
    const auto readingsA = createMap(fbb, status.namedReadingsA);
    const auto readingsB = createMap(fbb, status.namedReadingsB);

    // From here until Finish no other string, vector or table may be started in this buffer, so a
    // new field that needs one has to be created above.
    fb::StatusInfoBuilder table(fbb);
    table.add_frameRate(status.frameRate);
    table.add_percentA(status.percentA);
    table.add_batteryPercent(status.batteryPercent);
    table.add_readingA(status.readingA);
    table.add_readingB(status.readingB);
    table.add_readingC(status.readingC);
    table.add_readingD(status.readingD);
    table.add_temperaturePercent(status.temperaturePercent);
    table.add_temperatureDegrees(status.temperatureDegrees);
    table.add_fanDetected(status.fanDetected);
    table.add_fanEnabled(status.fanEnabled);
    table.add_noContact(status.noContact);
    table.add_chargingStatus(charging);
    table.add_hardwareVersion(hardware);
    table.add_thermistors(thermistors);
    table.add_namedReadingsA(readingsA);
    table.add_namedReadingsB(readingsB);
    return table.Finish();
}

void unpack(const fb::StatusInfo& wire, StatusInfo& status) {
    status.frameRate = wire.frameRate();
    status.percentA = wire.percentA();
    status.batteryPercent = wire.batteryPercent();
    status.readingA = wire.readingA();
    status.readingB = wire.readingB();
    status.readingC = wire.readingC();
    status.readingD = wire.readingD();
    status.temperaturePercent = wire.temperaturePercent();
    status.temperatureDegrees = wire.temperatureDegrees();
    status.fanDetected = wire.fanDetected();
    status.fanEnabled = wire.fanEnabled();
    status.noContact = wire.noContact();
    // Both names are required. A report without a charging status throws here and does not fall
    // back to the record's default of none.
    status.chargingStatus = readName<ChargingStatus>(wire.chargingStatus());
    status.hardwareVersion = readName<driver::HardwareVersion>(wire.hardwareVersion());
    readEntries(wire.thermistors(), status.thermistors,
                [](const fb::EntryCaseTemperature& entry, CaseTemperature& reading) {
                    // An entry without a value stands for (0.0, false), which the default record
                    // supplies.
                    reading = CaseTemperature();
                    if (entry.value()) {
                        unpack(loadStruct<fb::CaseTemperature>(entry.value()), reading);
                    }
                });
    readMap(wire.namedReadingsA(), status.namedReadingsA);
    readMap(wire.namedReadingsB(), status.namedReadingsB);
}

Offset<fb::FreezeInfo> create(FlatBufferBuilder& fbb, const FreezeInfo& event) {
    const auto type = createName(fbb, event.type);
    fb::FreezeInfoBuilder table(fbb);
    table.add_type(type);
    table.add_running(event.running);
    return table.Finish();
}

void unpack(const fb::FreezeInfo& wire, FreezeInfo& event) {
    event.type = readName<driver::FreezeType>(wire.type());
    event.running = wire.running();
}

Offset<fb::ButtonInfo> create(FlatBufferBuilder& fbb, const ButtonInfo& event) {
    const auto button = createName(fbb, event.button);
    fb::ButtonInfoBuilder table(fbb);
    table.add_button(button);
    table.add_detail(event.detail);
    return table.Finish();
}

void unpack(const fb::ButtonInfo& wire, ButtonInfo& event) {
    event.button = readName<qov::Button>(wire.button());
    event.detail = wire.detail();
}

Offset<fb::ShutdownInfo> create(FlatBufferBuilder& fbb, const ShutdownInfo& event) {
    const auto type = createName(fbb, event.type);
    fb::ShutdownInfoBuilder table(fbb);
    table.add_type(type);
    table.add_seconds(event.seconds);
    return table.Finish();
}

void unpack(const fb::ShutdownInfo& wire, ShutdownInfo& event) {
    event.type = readName<driver::ShutdownType>(wire.type());
    event.seconds = wire.seconds();
}

Offset<fb::cine_Playback> create(FlatBufferBuilder& fbb, const cine::Playback& playback) {
    // packOptional is handed the buffer, so both calls come before the table is opened.
    const auto start = packOptional(fbb, playback.start);
    const auto end = packOptional(fbb, playback.end);
    fb::cine_PlaybackBuilder table(fbb);
    table.add_playing(playback.playing);
    table.add_start(start);
    table.add_end(end);
    return table.Finish();
}

void unpack(const fb::cine_Playback& wire, cine::Playback& playback) {
    playback.playing = wire.playing();
    readOptional(wire.start(), playback.start);
    readOptional(wire.end(), playback.end);
}

// Of these only CaseTemperature is a struct message without a root table; for the others fromBytes
// runs the verifier before unpack sees any field.
QOV_WIRE_MESSAGE(CaseTemperature)
QOV_WIRE_MESSAGE(StatusInfo)
QOV_WIRE_MESSAGE(FreezeInfo)
QOV_WIRE_MESSAGE(ButtonInfo)
QOV_WIRE_MESSAGE(ShutdownInfo)
QOV_WIRE_MESSAGE(cine::Playback)

} // namespace qov::comm
