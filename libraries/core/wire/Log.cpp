/*
 * Converts log records, log filters and inertial calibration reports to and from FlatBuffers
 * tables. Strings, name lists and number lists are written before the table that refers to them is
 * opened, as FlatBuffers demands, and enumerations travel by name. A batch of entries is a table
 * around a vector of entry tables, each with the layout that the single-entry overloads define.
 */
#include "core/wire/detail/Log.h"

#include "core/meta/Range.h"

namespace qov::comm {

Offset<fb::log_Entry> create(FlatBufferBuilder& fbb, const log::Entry& entry) {
    // The four strings are separate objects in the builder; timestamp and line are scalars and
    // wait for the table.
    const auto level = createName(fbb, entry.level);
    const auto file = createText(fbb, entry.file);
    const auto function = createText(fbb, entry.function);
    const auto message = createText(fbb, entry.message);
    fb::log_EntryBuilder table(fbb);
    table.add_timestamp(entry.timestamp);
    table.add_level(level);
    table.add_file(file);
    table.add_line(entry.line);
    table.add_function(function);
    table.add_message(message);
    return table.Finish();
}

void unpack(const fb::log_Entry& wire, log::Entry& entry) {
    entry.timestamp = wire.timestamp();
    entry.level = readName<log::Level>(wire.level());
    entry.file = readText(wire.file());
    entry.line = wire.line();
    entry.function = readText(wire.function());
    entry.message = readText(wire.message());
}

Offset<fb::log_Entries> create(FlatBufferBuilder& fbb, const log::Entries& entries) {
    const auto list = createTables(fbb, entries.entries);
    fb::log_EntriesBuilder table(fbb);
    table.add_entries(list);
    return table.Finish();
}

void unpack(const fb::log_Entries& wire, log::Entries& entries) {
    readTables(wire.entries(), entries.entries);
}

Offset<fb::log_Filters> create(FlatBufferBuilder& fbb, const log::Filters& filters) {
    // Levels become a vector of names, not numbers, so renumbering the enumeration does not change
    // the meaning of a filter that is sent.
    const auto levels = createNames(fbb, filters.levels);
    fb::log_FiltersBuilder table(fbb);
    table.add_levels(levels);
    return table.Finish();
}

void unpack(const fb::log_Filters& wire, log::Filters& filters) {
    readNames(wire.levels(), filters.levels);
}

Offset<fb::inertial_CalibrationInfo> create(FlatBufferBuilder& fbb,
                                            const inertial::CalibrationInfo& info) {
    const auto result = createName(fbb, info.result);
    const auto types = createNames(fbb, info.calibrationTypes);
    const auto numbers = createNumbers(fbb, info.numbers);
    fb::inertial_CalibrationInfoBuilder table(fbb);
    table.add_result(result);
    table.add_calibrationTypes(types);
    table.add_numbers(numbers);
    table.add_progress(info.progress);
    return table.Finish();
}

void unpack(const fb::inertial_CalibrationInfo& wire, inertial::CalibrationInfo& info) {
    info.result = readName<inertial::CalibrationResult>(wire.result());
    readNames(wire.calibrationTypes(), info.calibrationTypes);
    readNumbers(wire.numbers(), info.numbers);
    info.progress = wire.progress();
    // Progress is a fraction of the whole: 0.4 passes both checks, while 40, meant as a
    // percentage, fails the maximum. The text argument names the field to the checks.
    meta::checkMin(info.progress, "progress", 0.0);
    meta::checkMax(info.progress, "progress", 1.0);
}

QOV_WIRE_MESSAGE(log::Entry)
QOV_WIRE_MESSAGE(log::Entries)
QOV_WIRE_MESSAGE(log::Filters)
QOV_WIRE_MESSAGE(inertial::CalibrationInfo)

} // namespace qov::comm
