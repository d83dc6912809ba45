/*
 * Declares the conversions for frame tags, inertial samples, needle positions and the small values
 * for gain points, matches, orientations and pre-scan points. The small values become FlatBuffers
 * structs, returned by value for the caller to store inline, while the other three become tables
 * written through the builder.
 */
#pragma once

#include "core/image/FrameTag.h"
#include "core/wire/detail/Common.h"
#include "core/wire/detail/Data.h"
#include "core/wire/frame_generated.h"

namespace qov::comm {

// Reading a gain point or a pre-scan point runs its range checks.
fb::sequence_TGCInfo create(const sequence::TGCInfo& point);
void unpack(const fb::sequence_TGCInfo& wire, sequence::TGCInfo& point);
fb::ImageMatch create(const TagMatch& match);
void unpack(const fb::ImageMatch& wire, TagMatch& match);
fb::Quaternion create(const Quaternion& orientation);
void unpack(const fb::Quaternion& wire, Quaternion& orientation);
fb::prescan_Point create(const prescan::Point& point);
void unpack(const fb::prescan_Point& wire, prescan::Point& point);
// A table goes straight into the buffer, and FlatBuffers forbids starting one while another is
// open, so a parent must create this before it opens its own table.
Offset<fb::InertialData> create(FlatBufferBuilder& fbb, const InertialData& sample);
void unpack(const fb::InertialData& wire, InertialData& sample);
Offset<fb::NeedlePos> create(FlatBufferBuilder& fbb, const NeedlePos& needle);
void unpack(const fb::NeedlePos& wire, NeedlePos& needle);
Offset<fb::FrameTag> create(FlatBufferBuilder& fbb, const FrameTag& tag);
void unpack(const fb::FrameTag& wire, FrameTag& tag);

QOV_WIRE_STRUCT(sequence::TGCInfo, fb::sequence_TGCInfo)
QOV_WIRE_STRUCT(TagMatch, fb::ImageMatch)
QOV_WIRE_STRUCT(Quaternion, fb::Quaternion)
QOV_WIRE_STRUCT(prescan::Point, fb::prescan_Point)
QOV_WIRE_TABLE(InertialData, fb::InertialData)
QOV_WIRE_TABLE(NeedlePos, fb::NeedlePos)
QOV_WIRE_TABLE(FrameTag, fb::FrameTag)

} // namespace qov::comm
