/*
 * Declares how status, event and playback records convert to and from their flatbuffers types,
 * then passes each pair to QOV_WIRE_STRUCT or QOV_WIRE_TABLE. The prototypes are spelled out
 * instead of coming from a list, so a new record needs its create, its unpack and its line at the
 * bottom.
 */
#pragma once

#include "core/wire/Events.h"
#include "core/wire/Playback.h"
#include "core/wire/Status.h"
#include "core/wire/detail/Common.h"
#include "core/wire/status_generated.h"

namespace qov::comm {

// The one struct here: it is returned by value without a builder, while the tables below are
// written into fbb.
fb::CaseTemperature create(const CaseTemperature& reading);
void unpack(const fb::CaseTemperature& wire, CaseTemperature& reading);
Offset<fb::StatusInfo> create(FlatBufferBuilder& fbb, const StatusInfo& status);
void unpack(const fb::StatusInfo& wire, StatusInfo& status);
Offset<fb::FreezeInfo> create(FlatBufferBuilder& fbb, const FreezeInfo& event);
void unpack(const fb::FreezeInfo& wire, FreezeInfo& event);
Offset<fb::ButtonInfo> create(FlatBufferBuilder& fbb, const ButtonInfo& event);
void unpack(const fb::ButtonInfo& wire, ButtonInfo& event);
Offset<fb::ShutdownInfo> create(FlatBufferBuilder& fbb, const ShutdownInfo& event);
void unpack(const fb::ShutdownInfo& wire, ShutdownInfo& event);
Offset<fb::cine_Playback> create(FlatBufferBuilder& fbb, const cine::Playback& playback);
void unpack(const fb::cine_Playback& wire, cine::Playback& playback);

QOV_WIRE_STRUCT(CaseTemperature, fb::CaseTemperature)
QOV_WIRE_TABLE(StatusInfo, fb::StatusInfo)
QOV_WIRE_TABLE(FreezeInfo, fb::FreezeInfo)
QOV_WIRE_TABLE(ButtonInfo, fb::ButtonInfo)
QOV_WIRE_TABLE(ShutdownInfo, fb::ShutdownInfo)
QOV_WIRE_TABLE(cine::Playback, fb::cine_Playback)

} // namespace qov::comm
