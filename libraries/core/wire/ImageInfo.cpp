/*
 * Converts image and stream descriptions between native records and FlatBuffers, from the smallest
 * parts up: fixed-size structs, then small tables, then the image, stream and list records built
 * out of them. Each create for a table finishes strings, vectors and child tables before it opens
 * its own, because FlatBuffers cannot nest them, and copies structs inline. Several unpack
 * overloads check ranges as soon as their fields are filled, so a bad part fails before the whole
 * is accepted. Equality for streams and stream lists is here as well.
 */
#include "core/wire/detail/ImageInfo.h"

#include "core/meta/Record.h"

#include <tuple>

namespace qov::comm {

// The byte images of the scanner's messages.
static_assert(sizeof(fb::Size) == 12 && alignof(fb::Size) == 4);
// Structs are laid out at fixed offsets with no vtable, so a field added, removed or widened would
// shift the bytes that a peer expects. Here three fields in 8-byte slots give 24.
static_assert(sizeof(fb::LineInfo) == 24 && alignof(fb::LineInfo) == 8);
// Three fields fit in 16 bytes only because they are not all 8 bytes wide, which would take 24.
static_assert(sizeof(fb::AudioInfo) == 16 && alignof(fb::AudioInfo) == 8);
static_assert(sizeof(fb::PWDopplerInfo) == 24 && alignof(fb::PWDopplerInfo) == 8);
static_assert(sizeof(fb::CompoundSettings) == 40 && alignof(fb::CompoundSettings) == 8);
// Alignment is 4 here and not 8: four fields in 4-byte slots give 16 bytes.
static_assert(sizeof(fb::prescan_ROI) == 16 && alignof(fb::prescan_ROI) == 4);
static_assert(sizeof(fb::ScanConvert) == 24 && alignof(fb::ScanConvert) == 8);
static_assert(sizeof(fb::BiopsyGeometry) == 32 && alignof(fb::BiopsyGeometry) == 8);

fb::Size create(const Size& size) {
    // The constructor takes its arguments by position, in the order of the schema's fields.
    // Swapping two of the same type would still compile and would send wrong values.
    return fb::Size(size.samplesPerLine, size.numberOfLines, size.sampleSize);
}

void unpack(const fb::Size& wire, Size& size) {
    size.samplesPerLine = wire.samples_per_line();
    size.numberOfLines = wire.number_of_lines();
    size.sampleSize = wire.sample_size();
    // Checked here and not only in the caller, so a Size inside an ImageInfo gets the same test as
    // one sent alone.
    meta::checkRanges(size);
}

fb::LineInfo create(const LineInfo& line) {
    return fb::LineInfo(line.rxElement, line.txElement, line.angle);
}

void unpack(const fb::LineInfo& wire, LineInfo& line) {
    line.rxElement = wire.rx_element();
    line.txElement = wire.tx_element();
    line.angle = wire.angle();
    meta::checkRanges(line);
}

fb::AudioInfo create(const AudioInfo& audio) {
    return fb::AudioInfo(audio.channels, audio.bitsPerSample, audio.samplingRate);
}

void unpack(const fb::AudioInfo& wire, AudioInfo& audio) {
    audio.channels = wire.channels();
    audio.bitsPerSample = wire.bits_per_sample();
    audio.samplingRate = wire.sampling_rate();
    meta::checkRanges(audio);
}

fb::PWDopplerInfo create(const PWDopplerInfo& doppler) {
    return fb::PWDopplerInfo(doppler.txFrequency, doppler.samplesBeforeFft, doppler.angleCorrect);
}

void unpack(const fb::PWDopplerInfo& wire, PWDopplerInfo& doppler) {
    doppler.txFrequency = wire.tx_frequency();
    doppler.samplesBeforeFft = wire.samples_before_fft();
    doppler.angleCorrect = wire.angle_correct();
}

fb::CompoundSettings create(const CompoundSettings& compound) {
    return fb::CompoundSettings(compound.weight, compound.exponent, compound.blend,
                                compound.lowScale, compound.highScale);
}

void unpack(const fb::CompoundSettings& wire, CompoundSettings& compound) {
    compound.weight = wire.weight();
    compound.exponent = wire.exponent();
    compound.blend = wire.blend();
    compound.lowScale = wire.low_scale();
    compound.highScale = wire.high_scale();
    meta::checkRanges(compound);
}

fb::prescan_ROI create(const prescan::ROI& roi) {
    return fb::prescan_ROI(roi.startLine, roi.endLine, roi.startSample, roi.endSample);
}

void unpack(const fb::prescan_ROI& wire, prescan::ROI& roi) {
    roi.startLine = wire.start_line();
    roi.endLine = wire.end_line();
    roi.startSample = wire.start_sample();
    roi.endSample = wire.end_sample();
    // Judges the four bounds only after all are set, so the check does not see a mix of new and
    // old values.
    meta::checkRanges(roi);
}

fb::ScanConvert create(const ScanConvert& scan) {
    return fb::ScanConvert(scan.pixelSize, scan.originX, scan.originY);
}

void unpack(const fb::ScanConvert& wire, ScanConvert& scan) {
    scan.pixelSize = wire.pixel_size();
    scan.originX = wire.origin_x();
    scan.originY = wire.origin_y();
    meta::checkRanges(scan);
}

fb::BiopsyGeometry create(const BiopsyGeometry& biopsy) {
    return fb::BiopsyGeometry(biopsy.xOrigin, biopsy.yOrigin, biopsy.width, biopsy.angle);
}

void unpack(const fb::BiopsyGeometry& wire, BiopsyGeometry& biopsy) {
    biopsy.xOrigin = wire.x_origin();
    biopsy.yOrigin = wire.y_origin();
    biopsy.width = wire.width();
    biopsy.angle = wire.angle();
}

Offset<fb::ColorInfo> create(FlatBufferBuilder& fbb, const ColorInfo& color) {
    const auto type = createName(fbb, color.type);
    fb::ColorInfoBuilder table(fbb);
    table.add_type(type);
    table.add_prf(color.prf);
    table.add_tx_frequency(color.txFrequency);
    return table.Finish();
}

void unpack(const fb::ColorInfo& wire, ColorInfo& color) {
    color.type = readName<CfiType>(wire.type());
    color.prf = wire.prf();
    color.txFrequency = wire.tx_frequency();
}

Offset<fb::SpectralInfo> create(FlatBufferBuilder& fbb, const SpectralInfo& spectral) {
    const auto mode = createName(fbb, spectral.mode);
    fb::SpectralInfoBuilder table(fbb);
    table.add_prp(spectral.prp);
    table.add_lrp(spectral.lrp);
    table.add_mode(mode);
    return table.Finish();
}

void unpack(const fb::SpectralInfo& wire, SpectralInfo& spectral) {
    spectral.prp = wire.prp();
    spectral.lrp = wire.lrp();
    spectral.mode = readName<sequence::DuplexMode>(wire.mode());
}

Offset<fb::MapSettings> create(FlatBufferBuilder& fbb, const MapSettings& map) {
    const auto id = createText(fbb, map.mapId);
    fb::MapSettingsBuilder table(fbb);
    table.add_map_id(id);
    table.add_map_invert(map.mapInvert);
    table.add_map_opacity(map.mapOpacity);
    table.add_map_cutoff(map.mapCutoff);
    return table.Finish();
}

void unpack(const fb::MapSettings& wire, MapSettings& map) {
    map.mapId = readText(wire.map_id());
    map.mapInvert = wire.map_invert();
    map.mapOpacity = wire.map_opacity();
    map.mapCutoff = wire.map_cutoff();
    meta::checkRanges(map);
}

Offset<fb::NeedleSize> create(FlatBufferBuilder& fbb, const NeedleSize& size) {
    // An unset throw distance has to differ from a distance of 0, which a plain scalar with a
    // default could not show, so it is packed as an optional value.
    const auto throwDistance = packOptional(fbb, size.throwDistance);
    fb::NeedleSizeBuilder table(fbb);
    table.add_aperture(size.aperture);
    table.add_tip(size.tip);
    table.add_length(size.length);
    table.add_throw_distance(throwDistance);
    return table.Finish();
}

void unpack(const fb::NeedleSize& wire, NeedleSize& size) {
    size.aperture = wire.aperture();
    size.tip = wire.tip();
    size.length = wire.length();
    readOptional(wire.throw_distance(), size.throwDistance);
}

Offset<fb::NeedleGeometry> create(FlatBufferBuilder& fbb, const NeedleGeometry& needle) {
    const auto gauge = packOptional(fbb, needle.gauge);
    // Offset 0 means no size: add_size skips it, and on reading readOptionalTable receives a null
    // pointer.
    const auto size = needle.size ? create(fbb, *needle.size) : 0;
    fb::NeedleGeometryBuilder table(fbb);
    table.add_errorMargin(needle.errorMargin);
    table.add_gauge(gauge);
    table.add_size(size);
    return table.Finish();
}

void unpack(const fb::NeedleGeometry& wire, NeedleGeometry& needle) {
    needle.errorMargin = wire.errorMargin();
    readOptional(wire.gauge(), needle.gauge);
    readOptionalTable(wire.size(), needle.size);
}

namespace {

/// The struct of an engaged optional to store inline, or null when it stays out.
template <class T, class S>
const S* optionalStruct(const boost::optional<T>& value, S& storage) {
    // Null has two causes: the optional is empty, or structOrNull leaves the struct out. The
    // caller supplies the storage because the returned pointer must stay valid after this function
    // ends.
    return value ? structOrNull(*value, storage) : nullptr;
}

} // namespace

Offset<fb::ImageInfo> create(FlatBufferBuilder& fbb, const ImageInfo& info) {
    const auto type = createName(fbb, info.type);
    const auto compression = createName(fbb, info.compression);
    const auto lines = createStructs(fbb, info.lines);
    // Each optional child is a complete table in the builder before ImageInfo starts; an empty
    // optional becomes offset 0 and its field is left out. An image without color data, for
    // instance, costs no ColorInfo table at all.
    const auto color = info.color ? create(fbb, *info.color) : 0;
    const auto spectral = info.spectral ? create(fbb, *info.spectral) : 0;
    const auto map = info.map ? create(fbb, *info.map) : 0;
    const auto needle = info.needle ? create(fbb, *info.needle) : 0;
    // One storage object per struct, alive until the table is finished, since the add calls below
    // copy from pointers that may refer to them.
    fb::Size sizeStorage;
    fb::AudioInfo audioStorage;
    fb::PWDopplerInfo dopplerStorage;
    fb::CompoundSettings compoundStorage;
    fb::prescan_ROI roiStorage;
    fb::ScanConvert scanStorage;
    fb::BiopsyGeometry biopsyStorage;

    // From here to Finish nothing else may be created in fbb; only offsets, scalars and struct
    // copies go in.
    fb::ImageInfoBuilder table(fbb);
    // size is a plain member and not an optional, so structOrNull is called directly. If it
    // returns null, the field is absent and unpack reads a zero size.
    table.add_size(structOrNull(info.size, sizeStorage));
    table.add_type(type);
    table.add_compression(compression);
    table.add_sampling_rate(info.samplingRate);
    table.add_delay_samples(info.delaySamples);
    table.add_vsound(info.vsound);
    table.add_lines(lines);
    table.add_color(color);
    table.add_spectral(spectral);
    table.add_audio(optionalStruct(info.audio, audioStorage));
    table.add_pwdoppler(optionalStruct(info.pwDoppler, dopplerStorage));
    table.add_map(map);
    table.add_compound(optionalStruct(info.compound, compoundStorage));
    table.add_roi(optionalStruct(info.roi, roiStorage));
    table.add_scan_convert(optionalStruct(info.scanConvert, scanStorage));
    table.add_needle(needle);
    table.add_biopsy(optionalStruct(info.biopsy, biopsyStorage));
    return table.Finish();
}

void unpack(const fb::ImageInfo& wire, ImageInfo& info) {
    // An absent size reads as zero and fails its minimum like any other.
    unpack(wire.size() ? loadStruct<fb::Size>(wire.size()) : fb::Size(), info.size);
    info.type = readName<DataType>(wire.type());
    info.compression = readName<CompressionType>(wire.compression());
    info.samplingRate = wire.sampling_rate();
    info.delaySamples = wire.delay_samples();
    info.vsound = wire.vsound();
    readStructs(wire.lines(), info.lines);
    readOptionalTable(wire.color(), info.color);
    readOptionalTable(wire.spectral(), info.spectral);
    // Structs lie inline in the table while the table parts above are reached by offset, hence the
    // two kinds of reader. Both kinds of accessor return null for a part that was not sent.
    readOptionalStruct(wire.audio(), info.audio);
    readOptionalStruct(wire.pwdoppler(), info.pwDoppler);
    readOptionalTable(wire.map(), info.map);
    readOptionalStruct(wire.compound(), info.compound);
    readOptionalStruct(wire.roi(), info.roi);
    readOptionalStruct(wire.scan_convert(), info.scanConvert);
    readOptionalTable(wire.needle(), info.needle);
    readOptionalStruct(wire.biopsy(), info.biopsy);
    // Sampling rate and delay samples, once every part has been read.
    meta::checkRanges(info);
}

namespace {

/// A description read from its table, or the default one when the table is absent; the
/// default is checked too, so an absent description fails on its empty size.
void readDescription(const fb::ImageInfo* wire, ImageInfo& info) {
    // Starts from a fresh record so that nothing from an earlier read, such as old optional parts,
    // survives when the table is absent.
    info = ImageInfo();
    if (wire) {
        unpack(*wire, info);
    } else {
        // Same order as in unpack: first the size, then the description around it.
        meta::checkRanges(info.size);
        meta::checkRanges(info);
    }
}

} // namespace

Offset<fb::StreamInfo> create(FlatBufferBuilder& fbb, const StreamInfo& stream) {
    // Both descriptions are built even if they are equal, because they are plain members; two
    // complete ImageInfo tables go into the buffer ahead of the stream's own.
    const auto input = create(fbb, stream.inputInfo);
    const auto output = create(fbb, stream.outputInfo);
    const auto sequenceName = createText(fbb, stream.sequenceName);
    const auto processingName = createText(fbb, stream.processingName);
    fb::StreamInfoBuilder table(fbb);
    table.add_inputInfo(input);
    table.add_outputInfo(output);
    table.add_sequenceName(sequenceName);
    table.add_processingName(processingName);
    table.add_streamId(stream.streamId);
    return table.Finish();
}

void unpack(const fb::StreamInfo& wire, StreamInfo& stream) {
    // Not readOptionalTable, because a stream has to have both descriptions: an absent one is
    // replaced by the default and checked instead of being passed over.
    readDescription(wire.inputInfo(), stream.inputInfo);
    readDescription(wire.outputInfo(), stream.outputInfo);
    stream.sequenceName = readText(wire.sequenceName());
    stream.processingName = readText(wire.processingName());
    stream.streamId = wire.streamId();
}

Offset<fb::StreamList> create(FlatBufferBuilder& fbb, const StreamList& list) {
    const auto streams = createTables(fbb, list.streams);
    fb::StreamListBuilder table(fbb);
    table.add_streams(streams);
    return table.Finish();
}

void unpack(const fb::StreamList& wire, StreamList& list) {
    readTables(wire.streams(), list.streams);
}

QOV_WIRE_MESSAGE(Size)
QOV_WIRE_MESSAGE(LineInfo)
QOV_WIRE_MESSAGE(AudioInfo)
QOV_WIRE_MESSAGE(PWDopplerInfo)
QOV_WIRE_MESSAGE(CompoundSettings)
QOV_WIRE_MESSAGE(prescan::ROI)
QOV_WIRE_MESSAGE(ScanConvert)
QOV_WIRE_MESSAGE(BiopsyGeometry)
QOV_WIRE_MESSAGE(ColorInfo)
QOV_WIRE_MESSAGE(SpectralInfo)
QOV_WIRE_MESSAGE(MapSettings)
QOV_WIRE_MESSAGE(NeedleSize)
QOV_WIRE_MESSAGE(NeedleGeometry)
QOV_WIRE_MESSAGE(ImageInfo)
QOV_WIRE_MESSAGE(StreamInfo)
QOV_WIRE_MESSAGE(StreamList)

} // namespace qov::comm

namespace qov {

bool operator==(const StreamInfo& a, const StreamInfo& b) {
    // std::tie makes a tuple of references, so no field is copied. Fields are compared in the
    // listed order and the comparison ends at the first difference. A field added to StreamInfo
    // must be added here too, or two streams that differ only there would count as equal.
    const auto fields = [](const StreamInfo& r) {
        return std::tie(r.inputInfo, r.outputInfo, r.sequenceName, r.processingName, r.streamId);
    };
    return fields(a) == fields(b);
}

bool operator!=(const StreamInfo& a, const StreamInfo& b) {
    // Defined through == so that the two cannot disagree.
    return !(a == b);
}

bool operator==(const StreamList& a, const StreamList& b) {
    return a.streams == b.streams;
}

bool operator!=(const StreamList& a, const StreamList& b) {
    return !(a == b);
}

} // namespace qov
