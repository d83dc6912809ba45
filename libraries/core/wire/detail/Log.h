/*
 * Declares the conversions for log entries, lists of entries, log filters and inertial calibration
 * information. All four are FlatBuffers tables, so create always needs the builder and returns an
 * offset into its buffer, and unpack fills the caller's object.
 */
#pragma once

#include "core/log/Entry.h"
#include "core/log/Filters.h"
#include "core/wire/Calibration.h"
#include "core/wire/detail/Codec.h"
#include "core/wire/log_generated.h"

namespace qov::comm {

Offset<fb::log_Entry> create(FlatBufferBuilder& fbb, const log::Entry& entry);
void unpack(const fb::log_Entry& wire, log::Entry& entry);
Offset<fb::log_Entries> create(FlatBufferBuilder& fbb, const log::Entries& entries);
void unpack(const fb::log_Entries& wire, log::Entries& entries);
Offset<fb::log_Filters> create(FlatBufferBuilder& fbb, const log::Filters& filters);
void unpack(const fb::log_Filters& wire, log::Filters& filters);
Offset<fb::inertial_CalibrationInfo> create(FlatBufferBuilder& fbb,
                                            const inertial::CalibrationInfo& info);
void unpack(const fb::inertial_CalibrationInfo& wire, inertial::CalibrationInfo& info);

// A type added here needs its create and unpack overloads declared above with these same two
// types.
QOV_WIRE_TABLE(log::Entry, fb::log_Entry)
QOV_WIRE_TABLE(log::Entries, fb::log_Entries)
QOV_WIRE_TABLE(log::Filters, fb::log_Filters)
QOV_WIRE_TABLE(inertial::CalibrationInfo, fb::inertial_CalibrationInfo)

} // namespace qov::comm
