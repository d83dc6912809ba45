/*
 * Declares the conversions for image descriptions, their parts, and the stream information and
 * lists. Half of the types are FlatBuffers structs, whose create needs no builder and returns the
 * finished value; the other half are tables, whose create writes into the builder and returns an
 * offset. In both cases unpack writes into an object supplied by the caller.
 */
#pragma once

#include "core/image/ImageInfo.h"
#include "core/wire/StreamList.h"
#include "core/wire/detail/Common.h"
#include "core/wire/image_generated.h"

namespace qov::comm {

// Reading a part runs its range checks; reading a description runs those of its parts and
// then its own.
fb::Size create(const Size& size);
// A FlatBuffers struct has a fixed layout in which every field is present, so a changed or added
// field breaks the format for existing readers, unlike a new field at the end of a table.
void unpack(const fb::Size& wire, Size& size);
fb::LineInfo create(const LineInfo& line);
void unpack(const fb::LineInfo& wire, LineInfo& line);
fb::AudioInfo create(const AudioInfo& audio);
void unpack(const fb::AudioInfo& wire, AudioInfo& audio);
fb::PWDopplerInfo create(const PWDopplerInfo& doppler);
void unpack(const fb::PWDopplerInfo& wire, PWDopplerInfo& doppler);
fb::CompoundSettings create(const CompoundSettings& compound);
void unpack(const fb::CompoundSettings& wire, CompoundSettings& compound);
fb::prescan_ROI create(const prescan::ROI& roi);
void unpack(const fb::prescan_ROI& wire, prescan::ROI& roi);
fb::ScanConvert create(const ScanConvert& scan);
void unpack(const fb::ScanConvert& wire, ScanConvert& scan);
fb::BiopsyGeometry create(const BiopsyGeometry& biopsy);
void unpack(const fb::BiopsyGeometry& wire, BiopsyGeometry& biopsy);
Offset<fb::ColorInfo> create(FlatBufferBuilder& fbb, const ColorInfo& color);
// Takes a reference, so a caller reading a table field that may be absent has to test the pointer
// for null before it dereferences it.
void unpack(const fb::ColorInfo& wire, ColorInfo& color);
Offset<fb::SpectralInfo> create(FlatBufferBuilder& fbb, const SpectralInfo& spectral);
void unpack(const fb::SpectralInfo& wire, SpectralInfo& spectral);
Offset<fb::MapSettings> create(FlatBufferBuilder& fbb, const MapSettings& map);
void unpack(const fb::MapSettings& wire, MapSettings& map);
Offset<fb::NeedleSize> create(FlatBufferBuilder& fbb, const NeedleSize& size);
void unpack(const fb::NeedleSize& wire, NeedleSize& size);
Offset<fb::NeedleGeometry> create(FlatBufferBuilder& fbb, const NeedleGeometry& needle);
void unpack(const fb::NeedleGeometry& wire, NeedleGeometry& needle);
// Tables that belong inside this one have to be finished before it is opened, because FlatBuffers
// does not allow nested construction.
Offset<fb::ImageInfo> create(FlatBufferBuilder& fbb, const ImageInfo& info);
void unpack(const fb::ImageInfo& wire, ImageInfo& info);
Offset<fb::StreamInfo> create(FlatBufferBuilder& fbb, const StreamInfo& stream);
void unpack(const fb::StreamInfo& wire, StreamInfo& stream);
Offset<fb::StreamList> create(FlatBufferBuilder& fbb, const StreamList& list);
void unpack(const fb::StreamList& wire, StreamList& list);

// The form follows the create signature: Size returns fb::Size by value and is a struct, while
// ColorInfo returns an offset and is a table.
QOV_WIRE_STRUCT(Size, fb::Size)
QOV_WIRE_STRUCT(LineInfo, fb::LineInfo)
QOV_WIRE_STRUCT(AudioInfo, fb::AudioInfo)
QOV_WIRE_STRUCT(PWDopplerInfo, fb::PWDopplerInfo)
QOV_WIRE_STRUCT(CompoundSettings, fb::CompoundSettings)
QOV_WIRE_STRUCT(prescan::ROI, fb::prescan_ROI)
QOV_WIRE_STRUCT(ScanConvert, fb::ScanConvert)
QOV_WIRE_STRUCT(BiopsyGeometry, fb::BiopsyGeometry)
QOV_WIRE_TABLE(ColorInfo, fb::ColorInfo)
QOV_WIRE_TABLE(SpectralInfo, fb::SpectralInfo)
QOV_WIRE_TABLE(MapSettings, fb::MapSettings)
QOV_WIRE_TABLE(NeedleSize, fb::NeedleSize)
QOV_WIRE_TABLE(NeedleGeometry, fb::NeedleGeometry)
QOV_WIRE_TABLE(ImageInfo, fb::ImageInfo)
QOV_WIRE_TABLE(StreamInfo, fb::StreamInfo)
QOV_WIRE_TABLE(StreamList, fb::StreamList)

} // namespace qov::comm
