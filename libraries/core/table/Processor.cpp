/*
 * Turns the script's enabled imaging items into a byte table of fixed-size blocks and gathers what
 * those chains use. The build zeroes the table, looks up each item's chain and sequence output,
 * and has fillBlock dispatch the active processes by type code. A running image description passes
 * from step to step: it starts as the sequence's description and ends as the item's output. Steps
 * also record findings in one shared ProcessOutput, so the order of items and processes affects
 * the result.
 */
#include "core/table/Processor.h"

#include "core/enums/Names.h"
#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/table/Chain.h"
#include "core/table/ParameterLayout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace qov::table {

namespace {

using sequence::ProcessType;
using sequence::Script;

// 536 - 16 = 520 bytes; a record with an embedded image description (456 bytes) has 64 left for
// its other fields.
constexpr std::size_t parameterSize = Processor::entrySize - Processor::entryHeaderSize;

// Copies bytes instead of writing through a cast pointer, so `at` may have any alignment.
template <class T>
void store(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof(T));
}

/// What one step of a block works on.
struct Step {
    const Script& script;
    const chain::Context& context;
    ProcessOutput& outcome;
    // Refers to the item's outputInfo, so what one step changes is what the next one sees.
    ImageInfo& image;
    std::uint8_t* entry;
};

// Work of a step beyond copying its parameters and changing the image description.
template <class Record>
void before(Step&, const Record&) {}
// The non-template overloads below win for their own record types; a record without one falls back
// to these empty templates. An overload has to be declared ahead of sectionStep, as these are.
template <class Record>
void after(Step&, const Record&) {}

// Converts the depth increment to samples of the incoming image: incdepth 1 at depth 4 with 1000
// samples per line gives 250. If either depth is zero the increment stays 0, which also avoids the
// division by zero.
void before(Step& step, const sequence::EnvLogInfo& info) {
    std::int16_t increment = 0;
    if (info.incdepth != 0.0 && info.depth != 0.0) {
        const double value = info.incdepth / info.depth * step.image.size.samplesPerLine;
        // NaN passes through std::clamp unchanged, and converting it or an out-of-range double to
        // an integer is undefined, so both cases are settled before the cast.
        const double clamped =
            std::isnan(value)
                ? 0.0
                : std::clamp(std::trunc(value), double{std::numeric_limits<std::int16_t>::min()},
                             double{std::numeric_limits<std::int16_t>::max()});
        increment = static_cast<std::int16_t>(clamped);
    }
    store(step.entry + 48, increment);
}

// Takes the angle of the image's first line, cut toward zero (12.9 becomes 12, -12.9 becomes -12)
// and held within -128 to 127. An image without lines gives 0.
void before(Step& step, const sequence::NeedleInfo&) {
    std::int8_t angle = 0;
    if (!step.image.lines.empty()) {
        const double value = std::trunc(step.image.lines.front().angle);
        angle = static_cast<std::int8_t>(
            std::isnan(value) ? 0.0
                              : std::clamp(value, double{std::numeric_limits<std::int8_t>::min()},
                                           double{std::numeric_limits<std::int8_t>::max()}));
    }
    store(step.entry + 128, angle);
    step.outcome.hasNeedle = true;
}

// Byte 10 lies in the 16-byte entry header, ahead of the parameters, so the record written at
// offset 16 leaves it alone.
void after(Step& step, const sequence::LineFormationInfo& info) {
    step.entry[10] = static_cast<std::uint8_t>(static_cast<std::int32_t>(info.iotype));
}
void after(Step& step, const sequence::PluginInfo& info) {
    step.entry[10] = static_cast<std::uint8_t>(static_cast<std::int32_t>(info.iotype));
}
void after(Step& step, const sequence::AutoGainInfo&) {
    step.outcome.hasAutoGain = true;
}
void after(Step& step, const sequence::CfiWfAcInfo&) {
    step.outcome.hasColor = true;
}

[[noreturn]] void missingId(const sequence::ProcessInfo& process) {
    throw makeError("Image processing references ID: ", process.id,
                    ", type: ", enums::toString(process.type));
}

// Returns a reference into the script's own section, so the record is not copied; an id without a
// record ends the build with an exception.
template <class Section>
const typename Section::mapped_type& find(const Section& section,
                                          const sequence::ProcessInfo& process) {
    const auto it = section.find(process.id);
    if (it == section.end()) {
        missingId(process);
    }
    return it->second;
}

/// A step whose parameters are its section's record, copied whole.
template <auto member>
void sectionStep(Step& step, const sequence::ProcessInfo& process) {
    const auto& record = find(step.script.*member, process);
    using Record = std::decay_t<decltype(record)>;
    // Checked ahead of the write, because a longer record would run into the next entry or the
    // block's trailing fields.
    if (layoutSize<Record>() > parameterSize) {
        throw makeError("Parameters of ", enums::toString(process.type), " do not fit an entry");
    }
    // The order matters: `before` sees the image as it enters the step, chain::apply then changes
    // it, and `after` follows. With `before` placed later, the envlog increment would be based on
    // the outgoing sample count.
    before(step, record);
    writeLayout(step.entry + Processor::entryHeaderSize, record);
    chain::apply(step.image, record, step.context);
    after(step, record);
}

// Writes no parameters and leaves the image as it is. Each such step overwrites the snapshot of
// the one before, across items too, so the last one in build order remains.
void sasbStep(Step& step, const sequence::ProcessInfo&) {
    step.outcome.sasbImage = step.image;
    step.outcome.sasbSequence = step.context.sequence;
}

// The entry holds an index into the shared list of settings instead of the record. Two items that
// compress the same image size at quality 80 both get index 0; a third at quality 90 adds a
// setting and gets 1. The size is read before chain::apply, so it is that of the incoming image.
void compressStep(Step& step, const sequence::ProcessInfo& process) {
    const sequence::JpegInfo& info = find(step.script.compress, process);
    const JpegSetting setting{step.image.size.samplesPerLine, step.image.size.numberOfLines,
                              step.image.size.sampleSize, info.quality};
    auto& settings = step.outcome.jpegSettings;
    const auto it = std::find(settings.begin(), settings.end(), setting);
    // Taken before push_back, which may invalidate `it`. For a new setting the index equals the
    // old list size, which is where push_back places it.
    const std::size_t index = static_cast<std::size_t>(it - settings.begin());
    if (it == settings.end()) {
        settings.push_back(setting);
    }
    step.entry[Processor::entryHeaderSize] = static_cast<std::uint8_t>(index);
    chain::apply(step.image, info, step.context);
}

void colorLinesStep(Step& step, const sequence::ProcessInfo& process) {
    const sequence::CfiLfInfo& info = find(step.script.cfilf, process);
    step.entry[16] = info.ensemble;
    const chain::ColorGroups groups = chain::reorderColorLines(step.image, info.ensemble);
    // Saturates instead of wrapping: 256 is stored as 255, where a plain cast would give 0.
    const auto byte = [](std::uint32_t value) {
        return static_cast<std::uint8_t>(std::min<std::uint32_t>(value, 255));
    };
    step.entry[17] = byte(groups.groups);
    step.entry[18] = byte(groups.groupSize);
    step.entry[19] = byte(groups.lastGroupSize);
}

void rawDataStep(Step& step, const sequence::ProcessInfo& process) {
    // A copy, since the script is const: its image description is replaced by the one in effect at
    // this point of the chain, and the layout writes only the fixed part of that, not the lines.
    sequence::RawDataInfo record = find(step.script.rawdata, process);
    record.info = step.image;
    writeLayout(step.entry + Processor::entryHeaderSize, record);
}

using StepFunction = void (*)(Step&, const sequence::ProcessInfo&);

/// By process type code.
constexpr std::array<StepFunction, 33> steps{
    &sectionStep<&Script::lineformation>,
    &sasbStep,
    &sectionStep<&Script::envlog>,
    &sectionStep<&Script::enhance>,
    &sectionStep<&Script::edge>,
    &sectionStep<&Script::gamma>,
    &sectionStep<&Script::scurve>,
    &sectionStep<&Script::scale>,
    &sectionStep<&Script::persist>,
    &compressStep,
    &sectionStep<&Script::stream>,
    &sectionStep<&Script::autogain>,
    &sectionStep<&Script::autocontact>,
    &sectionStep<&Script::automotion>,
    &sectionStep<&Script::autohr>,
    &sectionStep<&Script::flash>,
    &colorLinesStep,
    &sectionStep<&Script::cfiwfac>,
    &sectionStep<&Script::cfiproc>,
    &sectionStep<&Script::cfienhance>,
    &sectionStep<&Script::pwwf>,
    &sectionStep<&Script::pwfft>,
    &sectionStep<&Script::vibro>,
    &sectionStep<&Script::strain>,
    &sectionStep<&Script::spatialfilter>,
    &sectionStep<&Script::needle>,
    &rawDataStep,
    &sectionStep<&Script::imagebuffer>,
    &sectionStep<&Script::inject>,
    &sectionStep<&Script::match>,
    &sectionStep<&Script::elements>,
    &sectionStep<&Script::noise>,
    &sectionStep<&Script::plugin>,
};

// Four bytes, lines first and then samples per line. fillBlock stores them at entry offset 2 for
// the incoming image and at 6 for the outgoing one.
void storeCounts(std::uint8_t* at, const ImageInfo& image) {
    store(at, static_cast<std::uint16_t>(image.size.numberOfLines));
    store(at + 2, static_cast<std::uint16_t>(image.size.samplesPerLine));
}

void fillBlock(std::uint8_t* block, const std::vector<sequence::ProcessInfo>& processes,
               const Script& script, bool autoGainEnabled, const chain::Context& context,
               ProcessOutput& outcome, ImageInfo& image) {
    store(block + Processor::eventCountOffset,
          static_cast<std::uint32_t>(context.sequence.eventCount));
    store(block + Processor::durationOffset,
          static_cast<std::uint32_t>(context.sequence.lineDurationTotal));
    std::size_t count = 0;
    for (const sequence::ProcessInfo& process : processes) {
        // Entry 16 would start at 16 * 536 = 8576, which is the offset of the block's entry count.
        if (count == Processor::maxEntries) {
            throw makeError("Processing change contains more than ", Processor::maxEntries,
                            " processes");
        }
        // Skipped processes do not advance `count`, so the entries of a block follow one another
        // without gaps.
        if (!process.enabled || (process.type == ProcessType::autogain && !autoGainEnabled)) {
            continue;
        }
        const auto code = static_cast<std::int32_t>(process.type);
        // The code indexes an array of function pointers, so anything outside 0 to 32 has to stop
        // here.
        if (code < 0 || code >= static_cast<std::int32_t>(steps.size())) {
            throw makeError("Unknown process type: ", code);
        }
        std::uint8_t* entry = block + count * Processor::entrySize;
        entry[0] = static_cast<std::uint8_t>(code);
        storeCounts(entry + 2, image);
        Step step{script, context, outcome, image, entry};
        steps[static_cast<std::size_t>(code)](step, process);
        storeCounts(entry + 6, image);
        ++count;
    }
    block[Processor::countOffset] = static_cast<std::uint8_t>(count);
}

} // namespace

std::uint64_t Processor::size() const {
    return bytes_.size();
}

// The pointer holds until a write grows the table or a build refills it.
const std::uint8_t* Processor::data() const {
    return bytes_.data();
}

// Ten bytes at offset 8590 end at 8600, so an empty table grows to two blocks, 17184 bytes. The
// table never shrinks here, and a refused write leaves it unchanged.
bool Processor::write(const void* source, std::uint64_t length, std::uint64_t offset) {
    constexpr std::uint64_t limit = std::numeric_limits<std::uint64_t>::max() - blockSize;
    if (length > limit || offset > limit - length) {
        return false; // the end, rounded up to a block, would wrap around
    }
    const std::uint64_t end = offset + length;
    if (end > bytes_.size()) {
        bytes_.resize((end + blockSize - 1) / blockSize * blockSize, 0);
    }
    // An empty write may come with a null source, which memcpy does not allow even for zero bytes.
    if (length != 0) {
        std::memcpy(bytes_.data() + offset, source, length);
    }
    return true;
}

// Exact, because both build and write size the table in whole blocks.
std::size_t Processor::blockCount() const {
    return bytes_.size() / blockSize;
}

ProcessOutput Processor::build(const Script& script, const Probe& probe, bool autoGainEnabled,
                               const parameter::Map& parameters,
                               const std::map<std::string, SequenceOutput>& sequenceOutputs) {
    // Blocks are numbered by position among the enabled items: with the second of three disabled,
    // the third gets block 1 and stream id 1.
    std::vector<const sequence::ImageConfig*> enabled;
    for (const sequence::ImageConfig& config : script.imaging) {
        if (config.enabled) {
            enabled.push_back(&config);
        }
    }
    // Clears old content as well as sizing the table: writeLayout needs zero bytes, since it skips
    // padding and absent optionals.
    bytes_.assign(enabled.size() * blockSize, 0);

    ProcessOutput outcome;
    // Sized once up front, so the references to an item and its outputInfo stay valid while its
    // chain runs.
    outcome.items.resize(enabled.size());
    for (std::size_t i = 0; i < enabled.size(); ++i) {
        const sequence::ImageConfig& config = *enabled[i];
        const auto chainIt = script.imageprocessing.find(config.imgpro);
        if (chainIt == script.imageprocessing.end()) {
            throw makeError("Image processing item ", i, " references imgpro block '",
                            config.imgpro, "' which does not exist");
        }
        const auto sequenceIt = sequenceOutputs.find(config.seq);
        if (sequenceIt == sequenceOutputs.end()) {
            throw makeError("Cannot find size of sequence '", config.seq, "'");
        }
        const SequenceOutput& sequence = sequenceIt->second;
        if (sequence.duplex) {
            outcome.duplex = *sequence.duplex;
        }
        if (sequence.vibro) {
            outcome.vibro = *sequence.vibro;
        }
        ProcessOutput::Item& item = outcome.items[i];
        item.inputInfo = sequence.info;
        // Starts equal to the input; fillBlock's steps then change this copy, while inputInfo
        // keeps the sequence's description.
        item.outputInfo = sequence.info;
        item.sequenceName = config.seq;
        item.processingName = config.imgpro;
        item.streamId = static_cast<std::uint8_t>(i);
        const chain::Context context{sequence, outcome, probe, parameters};
        fillBlock(bytes_.data() + i * blockSize, chainIt->second, script, autoGainEnabled, context,
                  outcome, item.outputInfo);
    }
    for (ProcessOutput::Item& item : outcome.items) {
        item.outputInfo.compactLines();
    }
    return outcome;
}

} // namespace qov::table
