/*
 * Checks the byte table that Processor builds from a script and the outcome returned beside it.
 * The layout tests pin where each field of a parameter record lands, and the table tests then rely
 * on those positions. A Fixture holds one small script, probe and sequence output that build
 * without error; a test alters its members, calls build, and reads raw bytes back by block and
 * entry. An enabled imaging item yields one block, and the steps that are kept in its chain fill
 * the block's entries from the front. Items are built in order and share state, such as the JPEG
 * settings list and the current duplex output. Offsets and type codes are mostly written as plain
 * numbers, so a shifted field or renumbered type makes a test fail.
 */
#include "core/table/Processor.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/table/ParameterLayout.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace qov::table {
namespace {

using sequence::ProcessInfo;
using sequence::ProcessType;
using test::errorOf;

// Shifts the layout's offsets, which count from the start of the parameters, so that they count
// from the start of the entry. A first field at 0 becomes 16, the form used in the expected lists
// and in the byte reads further down.
template <class R>
std::vector<std::size_t> entryOffsets() {
    std::vector<std::size_t> offsets = layoutOffsets<R>();
    for (std::size_t& offset : offsets) {
        offset += Processor::entryHeaderSize;
    }
    return offsets;
}

// Compares one offset per field, in layout order. An optional is listed at its presence byte, not
// at its value: persist gives 16 and 20, and the optional's code itself follows at 24. Adding,
// removing or reordering a field changes these lists and with them the bytes of the table.
TEST(ParameterLayout, EveryRecordAtTheScannersOffsets) {
    using namespace sequence;
    struct Case {
        const char* record;
        std::vector<std::size_t> offsets;
        std::vector<std::size_t> expected;
    };
    const std::vector<Case> cases{
        {"lineformation",
         entryOffsets<LineFormationInfo>(),
         {16, 20, 21, 22, 23, 24, 26, 28, 32, 36}},
        {"envlog", entryOffsets<EnvLogInfo>(), {16, 17, 18, 19, 20, 21, 24, 32, 40}},
        {"enhance", entryOffsets<EnhanceInfo>(), {16,  17,  18,  19,  21,  22,  24,  26, 32,
                                                  40,  48,  56,  64,  72,  80,  88,  96, 104,
                                                  112, 120, 128, 136, 140, 144, 145, 146}},
        {"edge", entryOffsets<EdgeInfo>(), {16, 18}},
        {"gamma", entryOffsets<GammaInfo>(), {16, 18, 24, 32, 33}},
        {"scurve", entryOffsets<SCurveInfo>(), {16, 24, 32}},
        {"scale", entryOffsets<ScaleInfo>(), {16, 17, 18, 19}},
        {"persist", entryOffsets<PersistInfo>(), {16, 20}},
        {"stream", entryOffsets<SendStreamInfo>(), {16, 18, 20}},
        {"autogain",
         entryOffsets<AutoGainInfo>(),
         {16, 17, 24, 32, 33, 34, 35, 40, 48, 49, 56, 64, 65, 72}},
        {"autocontact", entryOffsets<AutoContactInfo>(), {16, 18, 20, 22, 23, 24}},
        {"automotion", entryOffsets<AutoMotionInfo>(), {16, 17, 18, 19}},
        {"autohr", entryOffsets<AutoHeartRateInfo>(), {16, 17, 18, 20, 24, 32, 40, 44, 45, 46}},
        {"flashsuppress", entryOffsets<FlashSuppressInfo>(), {16, 20}},
        {"cfilf", entryOffsets<CfiLfInfo>(), {16}},
        {"cfiwfac", entryOffsets<CfiWfAcInfo>(), {16, 17, 24, 32, 40, 41}},
        {"cfiproc", entryOffsets<CfiProcInfo>(), {16, 20, 21, 24, 32, 40, 48, 56, 57}},
        {"pwwf", entryOffsets<PwWfInfo>(), {16, 24, 32, 40, 44, 48, 56, 64}},
        {"pwfft", entryOffsets<PwFftInfo>(), {16, 18, 19, 20}},
        {"vibro", entryOffsets<VibroProcInfo>(), {16, 24, 32, 40, 44, 48, 50, 52, 54, 56, 64}},
        {"strain",
         entryOffsets<StrainProcInfo>(),
         {16, 18, 20, 24, 32, 40, 42, 44, 48, 56, 64, 72, 80}},
        {"spatialfilter", entryOffsets<SpatialProcInfo>(), {16, 20, 24, 32, 40, 48}},
        {"needle",
         entryOffsets<NeedleInfo>(),
         {16, 24, 32, 40, 48, 56, 64, 72, 80, 84, 85, 86, 88, 96, 104, 112, 120}},
        {"rawdata", entryOffsets<RawDataInfo>(), {16, 18, 20, 24, 488, 504, 520}},
        {"imagebuffer", entryOffsets<ImageBufferInfo>(), {16}},
        {"inject", entryOffsets<InjectInfo>(), {16, 18}},
        {"match", entryOffsets<MatchInfo>(), {16, 17, 18}},
        {"elements", entryOffsets<ElementTestInfo>(), {16, 18, 20, 21, 22, 23}},
        {"noise", entryOffsets<NoiseInfo>(), {16, 18}},
        {"plugin", entryOffsets<PluginInfo>(), {16, 32, 40, 48, 56, 64, 72, 80, 88, 96, 104, 112}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.offsets, c.expected) << c.record;
    }
    // The largest record fills the parameter area exactly.
    EXPECT_EQ(layoutSize<RawDataInfo>(), Processor::entrySize - Processor::entryHeaderSize);
}

TEST(ParameterLayout, OptionalsCarryAPresenceByteAndPaddingStaysZero) {
    // The buffer starts zeroed, so zeros between the fields show that writeLayout puts no stray
    // bytes into the padding.
    std::vector<std::uint8_t> bytes(64, 0);
    sequence::PersistInfo persist;
    persist.strength = 9;
    persist.cfitype = CfiType::variance;
    writeLayout(bytes.data(), persist);
    // strength, three zero bytes, presence, three zero bytes, the 32-bit code.
    const std::vector<std::uint8_t> expected{9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 12), expected);

    std::vector<std::uint8_t> absent(64, 0);
    // An absent optional must leave its value bytes zero as well as its presence byte. The fresh
    // buffer matters here, because the first one already holds a 2 at byte 8.
    persist.cfitype.reset();
    writeLayout(absent.data(), persist);
    EXPECT_EQ(absent[4], 0);
    EXPECT_EQ(absent[8], 0);
}

// ---- the table build ----

ProcessInfo step(ProcessType type, std::string id = "a", bool enabled = true) {
    // The default id "a" matches the records that Fixture stores under "a", so a test names an id
    // only when it wants another record or a missing one.
    return {type, std::move(id), enabled};
}

// The shared starting point of the table tests: sequence "s" run through chain "b" of four steps.
// The table lives as long as the fixture, so a second build in one test also shows what happens to
// the earlier content.
struct Fixture {
    sequence::Script script;
    Probe probe;
    parameter::Map parameters;
    std::map<std::string, SequenceOutput> sequences;
    bool autoGain = false;
    Processor table;

    Fixture() {
        probe.geometry.lensthickness = 1.0;
        // Bounds maxlinepush, which has to stay below this count: 3 passes, and the error test
        // raises it to 4 to make the build fail.
        probe.capabilities.nbeamformers = 4;
        probe.capabilities.rxClockFreq = 40.0;

        SequenceOutput& out = sequences["s"];
        out.info.size = {512, 64, 4};
        out.info.type = DataType::iq;
        out.info.compression = CompressionType::none;
        // A quarter of the 40 MHz receive clock, so the samples arrive with a decimation of 4. An
        // envlog step with decim 2 works at 20 MHz and therefore doubles 512 samples to 1024.
        out.info.samplingRate = 10.0;
        // The constant spacing lets the outcome reduce the lines to two. The angle 3.7 tells
        // truncation, which gives 3, from rounding, which would give 4.
        for (int i = 0; i < 64; ++i) {
            out.info.lines.push_back({static_cast<double>(i), static_cast<double>(i), 3.7});
        }
        out.lineDurationTotal = 2500;
        out.eventCount = 64;
        out.end = 4.0;

        sequence::LineFormationInfo lf;
        lf.iotype = sequence::IoType::iq16env8;
        lf.nlinestopush = 4;
        lf.maxlinepush = 3;
        script.lineformation["a"] = lf;
        sequence::EnvLogInfo env;
        env.decim = 2;
        env.depth = 4.0;
        env.incdepth = 1.0;
        script.envlog["a"] = env;
        // The two compress records differ in quality, so steps using "a" and "b" cannot share a
        // JPEG setting when the image size is the same.
        script.compress["a"].quality = 90;
        script.compress["b"].quality = 80;
        script.stream["a"].minWaitTime = 7;
        script.autogain["a"].dynrange = 1;
        script.scale["a"].weight = 1;
        script.cfilf["a"].ensemble = 4;
        script.needle["a"] = {};
        script.rawdata["a"].size = 16;

        // An imaging item names the sequence, then the chain, then whether it is enabled.
        script.imaging = {{"s", "b", true}};
        script.imageprocessing["b"] = {step(ProcessType::lineformation), step(ProcessType::envlog),
                                       step(ProcessType::compress), step(ProcessType::stream)};
    }

    // Builds from the members as they stand at the call, so changes to the script or to autoGain
    // take effect only after another build.
    ProcessOutput build() { return table.build(script, probe, autoGain, parameters, sequences); }
    // Worked out from table.data() at each call. Fetch the pointer again after a build, since that
    // can change the size of the table, even to zero.
    const std::uint8_t* block(std::size_t b) const {
        return table.data() + b * Processor::blockSize;
    }
    const std::uint8_t* entry(std::size_t b, std::size_t e) const {
        return block(b) + e * Processor::entrySize;
    }
};

// Copies the bytes out instead of casting the pointer, which would need a suitably aligned object
// of type T at that address. The value is read in the host's byte order.
template <class T>
T read(const std::uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return value;
}

TEST(ProcessTable, BlockHeadersAndCounts) {
    Fixture f;
    const ProcessOutput out = f.build();
    ASSERT_EQ(f.table.blockCount(), 1u);
    ASSERT_EQ(f.table.size(), Processor::blockSize);
    // Event count first, then the line duration total: the reverse of the record's order.
    EXPECT_EQ(read<std::uint32_t>(f.block(0) + 8580), 64u);
    EXPECT_EQ(read<std::uint32_t>(f.block(0) + 8584), 2500u);
    // The number of entries in use, kept behind the area for the entries.
    EXPECT_EQ(f.block(0)[8576], 4);

    const std::uint8_t* lf = f.entry(0, 0);
    EXPECT_EQ(lf[0], 0);
    EXPECT_EQ(read<std::uint16_t>(lf + 2), 64);  // lines in
    EXPECT_EQ(read<std::uint16_t>(lf + 4), 512); // samples in
    EXPECT_EQ(read<std::uint16_t>(lf + 6), 64);
    EXPECT_EQ(lf[10], 0) << "iotype iq16env8";
    EXPECT_EQ(lf[21], 1) << "nbeamsaccum";

    const std::uint8_t* env = f.entry(0, 1);
    EXPECT_EQ(env[0], 2);
    // 512 samples at 10 MHz of a 40 MHz clock, decimation 2: 1024 samples.
    EXPECT_EQ(read<std::uint16_t>(env + 4), 512);
    EXPECT_EQ(read<std::uint16_t>(env + 8), 1024);
    // Byte 24 holds a field of the record. Byte 48, read next, is not among envlog's field
    // offsets, which end at 40: the build derives that value from the record and the image
    // entering the step.
    EXPECT_EQ(read<double>(env + 24), 4.0);
    // incdepth / depth x samples entering: 1 / 4 x 512.
    EXPECT_EQ(read<std::int16_t>(env + 48), 128);

    EXPECT_EQ(f.entry(0, 2)[0], 9);
    EXPECT_EQ(f.entry(0, 2)[16], 0) << "JPEG list index";
    EXPECT_EQ(read<std::uint16_t>(f.entry(0, 3) + 18), 7);
    // Covers everything from the fifth entry up to the step count, so a chain shorter than sixteen
    // steps must leave the rest of its block zero.
    for (std::size_t i = 4 * Processor::entrySize; i < 8576; ++i) {
        ASSERT_EQ(f.block(0)[i], 0) << "unused entry byte " << i;
    }

    ASSERT_EQ(out.items.size(), 1u);
    EXPECT_EQ(out.items[0].inputInfo, f.sequences["s"].info);
    EXPECT_EQ(out.items[0].outputInfo.compression, CompressionType::jpeg);
    EXPECT_EQ(out.items[0].outputInfo.size.samplesPerLine, 1024u);
    // Evenly spaced lines are kept as their first and last.
    EXPECT_EQ(out.items[0].outputInfo.lines.size(), 2u);
    EXPECT_EQ(out.items[0].sequenceName, "s");
    EXPECT_EQ(out.items[0].processingName, "b");
    ASSERT_EQ(out.jpegSettings.size(), 1u);
    // The setting describes the image as it reaches the compress step: 1024 samples after envlog,
    // 64 lines, one byte per sample, and quality 90 from record "a".
    EXPECT_EQ(out.jpegSettings[0], (JpegSetting{1024, 64, 1, 90}));
}

TEST(ProcessTable, ItemsStreamsAndSharedJpegSettings) {
    Fixture f;
    f.script.imageprocessing["c"] = {step(ProcessType::compress, "b")};
    f.script.imageprocessing["d"] = {step(ProcessType::compress)};
    // The enabled items are the first, third and fourth. They become blocks 0, 1 and 2 with
    // qualities 90, 80 and 90, so their JPEG indices are 0, 1 and 0.
    f.script.imaging = {{"s", "d", true}, {"s", "b", false}, {"s", "c", true}, {"s", "d", true}};
    const ProcessOutput out = f.build();
    ASSERT_EQ(out.items.size(), 3u);
    EXPECT_EQ(f.table.blockCount(), 3u);
    EXPECT_EQ(out.items[1].processingName, "c");
    // Stream ids count enabled items only: this is the fourth item of the script but stream 2.
    EXPECT_EQ(out.items[2].streamId, 2u);
    // Same size, sample size and quality share an index; another quality appends.
    ASSERT_EQ(out.jpegSettings.size(), 2u);
    EXPECT_EQ(out.jpegSettings[1].quality, 80);
    EXPECT_EQ(f.entry(0, 0)[16], 0);
    EXPECT_EQ(f.entry(1, 0)[16], 1);
    EXPECT_EQ(f.entry(2, 0)[16], 0);

    // No enabled item: an empty table and no streams, whatever was there before.
    f.script.imaging = {{"s", "b", false}};
    // The build has to clear the three blocks left by the previous one, not merely add nothing to
    // them.
    EXPECT_TRUE(f.build().items.empty());
    EXPECT_EQ(f.table.size(), 0u);
}

TEST(ProcessTable, AutoGainOnlyWhenTheUserEnabledIt) {
    Fixture f;
    f.script.imageprocessing["b"] = {step(ProcessType::autogain), step(ProcessType::scale)};
    EXPECT_FALSE(f.build().hasAutoGain);
    EXPECT_EQ(f.block(0)[8576], 1);
    // Code 7 is the scale step. It moves up into entry 0, so a skipped autogain leaves no gap and
    // is not counted.
    EXPECT_EQ(f.entry(0, 0)[0], 7);

    f.autoGain = true;
    EXPECT_TRUE(f.build().hasAutoGain);
    EXPECT_EQ(f.block(0)[8576], 2);
    EXPECT_EQ(f.entry(0, 0)[0], 11);
    EXPECT_EQ(f.entry(0, 0)[16], 1) << "dynrange";
}

TEST(ProcessTable, StepsWithWorkOfTheirOwn) {
    Fixture f;
    f.script.imageprocessing["b"] = {step(ProcessType::sasb), step(ProcessType::needle),
                                     step(ProcessType::cfilf), step(ProcessType::rawdata)};
    const ProcessOutput out = f.build();
    // sasb: no parameters; the outcome keeps the image and sequence in effect there.
    for (std::size_t i = 16; i < Processor::entrySize; ++i) {
        // Starts at 16 because the entry header is still filled in for a step without parameters.
        ASSERT_EQ(f.entry(0, 0)[i], 0) << i;
    }
    EXPECT_EQ(out.sasbImage, f.sequences["s"].info);
    EXPECT_EQ(out.sasbSequence, f.sequences["s"]);
    // needle: the first line's angle, truncated, at byte 128.
    EXPECT_EQ(static_cast<std::int8_t>(f.entry(0, 1)[128]), 3);
    EXPECT_TRUE(out.hasNeedle);
    // cfilf: 64 lines in 16 positions of ensemble 4, no position repeats: the group size is
    // u + 1 = 17 and the one group holds the last 16.
    EXPECT_EQ(f.entry(0, 2)[16], 4);
    // The cfilf record has a single field, at byte 16. Bytes 17 to 19 are derived from the image:
    // the number of groups, the group size and the size of the last group.
    EXPECT_EQ(f.entry(0, 2)[17], 1);
    EXPECT_EQ(f.entry(0, 2)[18], 17);
    EXPECT_EQ(f.entry(0, 2)[19], 16);
    // rawdata: its own fields, then the image entering the step in place of its own.
    const std::uint8_t* raw = f.entry(0, 3);
    EXPECT_EQ(read<std::uint16_t>(raw + 18), 16);
    EXPECT_EQ(raw[24], 1);
    EXPECT_EQ(read<std::uint32_t>(raw + 32), 512u);
    EXPECT_EQ(read<std::uint32_t>(raw + 36), 64u);
    // The sequence delivered iq, so this type shows that the step receives the image as changed by
    // the steps before it, not the sequence's own.
    EXPECT_EQ(read<std::int32_t>(raw + 44), static_cast<std::int32_t>(DataType::needlePreScan));
    EXPECT_EQ(read<double>(raw + 56), 10.0);
    EXPECT_EQ(raw[488], 0) << "freq absent";
}

TEST(ProcessTable, DuplexAndVibroOfTheLastItemShapeLineFormation) {
    Fixture f;
    // Makes line formation take its line count from the duplex output's linesPerDma.
    f.script.lineformation["a"].sldma = true;
    f.script.imageprocessing["b"] = {step(ProcessType::lineformation)};
    sequence::DuplexOutput first;
    first.enabled = true;
    first.linesPerDma = 8;
    first.prpMicrosec = 100;
    sequence::DuplexOutput duplex;
    duplex.enabled = true;
    duplex.mode = sequence::DuplexMode::mono;
    duplex.linesPerDma = 16;
    duplex.prpMicrosec = 250;
    // Copied before any duplex is set, so "t" differs from "s" only in what is assigned below.
    // Inserting into a std::map keeps references to its other elements valid, so naming both keys
    // in one statement is sound.
    f.sequences["t"] = f.sequences["s"];
    f.sequences["s"].duplex = first;
    f.sequences["t"].duplex = duplex;
    f.sequences["u"] = f.sequences["s"];
    // "u" was copied after "s" received its duplex, so it has to be cleared for the third item to
    // arrive without one.
    f.sequences["u"].duplex.reset();
    // The second item's duplex replaces the first's before its chain runs; the third, which
    // has none, keeps it.
    f.script.imaging = {{"s", "b", true}, {"t", "b", true}, {"u", "b", true}};
    const ProcessOutput out = f.build();
    EXPECT_EQ(out.duplex.linesPerDma, 16u);
    EXPECT_EQ(out.duplex.mode, sequence::DuplexMode::mono);
    ASSERT_EQ(out.items.size(), 3u);
    // The first item keeps its own 8 lines: a later duplex does not reach back to blocks already
    // built.
    EXPECT_EQ(out.items[0].outputInfo.size.numberOfLines, 8u);
    for (std::size_t i = 1; i < 3; ++i) {
        const ImageInfo& image = out.items[i].outputInfo;
        EXPECT_EQ(image.size.numberOfLines, 16u) << i;
        // Stops the test before the optional is dereferenced below.
        ASSERT_TRUE(image.spectral) << i;
        EXPECT_EQ(image.spectral->prp, 250u);
        EXPECT_EQ(image.spectral->lrp, 250u);
        EXPECT_EQ(image.spectral->mode, sequence::DuplexMode::mono);
        EXPECT_EQ(read<std::uint16_t>(f.entry(i, 0) + 6), 16) << "lines leaving";
    }

    // Without a line-by-line DMA a vibration output sets the line count instead.
    Fixture v;
    v.script.imageprocessing["b"] = {step(ProcessType::lineformation)};
    // No sldma is set in this fixture, so the 10 lines given here replace the 64 of the sequence.
    v.sequences["s"].vibro = sequence::VibroOutput{true, 10, 3, 400};
    const ProcessOutput vibro = v.build();
    EXPECT_EQ(vibro.vibro.lines, 10u);
    EXPECT_EQ(vibro.items[0].outputInfo.size.numberOfLines, 10u);
    EXPECT_FALSE(vibro.items[0].outputInfo.spectral);
}

TEST(ProcessTable, PluginRepeatsItsDataTypeAndWallFilterMarksColour) {
    Fixture f;
    f.script.plugin["a"].iotype = sequence::IoType::rf32rf16;
    f.script.cfiwfac["a"].ensemble = 4;
    f.script.imageprocessing["b"] = {step(ProcessType::cfiwfac), step(ProcessType::plugin)};
    const ProcessOutput out = f.build();
    EXPECT_TRUE(out.hasColor);
    EXPECT_FALSE(out.hasNeedle);
    EXPECT_EQ(read<std::uint16_t>(f.entry(0, 0) + 6), 16) << "64 lines in ensembles of 4";
    const std::uint8_t* plugin = f.entry(0, 1);
    EXPECT_EQ(plugin[0], 32);
    // The code appears twice in a plugin entry: as a byte in the header, as for other steps, and
    // as a 32-bit parameter at byte 32. Both have to agree.
    EXPECT_EQ(plugin[10], 1) << "iotype in the header";
    EXPECT_EQ(read<std::int32_t>(plugin + 32), 1) << "iotype among the parameters";
    EXPECT_EQ(out.items[0].outputInfo.type, DataType::rf);
    // The 16-bit output of rf32rf16 takes two bytes per sample.
    EXPECT_EQ(out.items[0].outputInfo.size.sampleSize, 2u);
}

TEST(ProcessTable, SixteenEntriesAtMost) {
    Fixture f;
    std::vector<ProcessInfo> sixteen(16, step(ProcessType::scale));
    f.script.imageprocessing["b"] = sixteen;
    f.build();
    EXPECT_EQ(f.block(0)[8576], 16);

    // Anything after the sixteenth, even a disabled step, is one too many.
    sixteen.push_back(step(ProcessType::scale, "a", false));
    f.script.imageprocessing["b"] = sixteen;
    // The limit applies to the length of the chain as written, before disabled steps are dropped,
    // so 16 enabled steps and one disabled step fail although only 16 entries would be needed.
    EXPECT_EQ(errorOf([&] { f.build(); }), "Processing change contains more than 16 processes");
}

TEST(ProcessTable, ErrorsNameWhatIsMissing) {
    struct Case {
        const char* what;
        // Breaks one thing in an otherwise working fixture, so the message can come only from that
        // change.
        std::function<void(Fixture&)> change;
        std::string error;
    };
    const std::vector<Case> cases{
        {"unknown chain",
         [](Fixture& f) {
             f.script.imaging = {{"s", "x", true}};
         },
         "Image processing item 0 references imgpro block 'x' which does not exist"},
        {"unknown sequence",
         [](Fixture& f) {
             f.script.imaging = {{"t", "b", true}};
         },
         "Cannot find size of sequence 't'"},
        {"unknown id",
         [](Fixture& f) { f.script.imageprocessing["b"] = {step(ProcessType::envlog, "zz")}; },
         "Image processing references ID: zz, type: envlog"},
        {"unknown type",
         [](Fixture& f) { f.script.imageprocessing["b"] = {step(static_cast<ProcessType>(33))}; },
         "Unknown process type: 33"},
        {"chain error",
         [](Fixture& f) {
             f.script.lineformation["a"].maxlinepush = 4;
             f.script.imageprocessing["b"] = {step(ProcessType::lineformation)};
         },
         "Cannot push lines up to 4 with only 4 beamformers"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps one case's damage out of the next.
        Fixture f;
        c.change(f);
        EXPECT_EQ(errorOf([&] { f.build(); }), c.error) << c.what;
    }
}

TEST(ProcessTable, WritesGrowToWholeBlocks) {
    Processor table;
    EXPECT_EQ(table.size(), 0u);
    const std::uint8_t byte = 5;
    // The arguments are the data, its length and its offset. Offset 8592 is the first byte of the
    // second block, so a single byte there grows the table to two whole blocks, 2 x 8592 = 17184
    // bytes.
    EXPECT_TRUE(table.write(&byte, 1, 8592));
    EXPECT_EQ(table.size(), 17184u);
    EXPECT_EQ(table.blockCount(), 2u);
    EXPECT_EQ(table.data()[8592], 5);
    EXPECT_EQ(table.data()[0], 0);
    // Ends past 2^64, whether the offset or the length is the large one, are refused.
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    // Added in 64 bits, offset and length would wrap to small ends, here 1 and below 0 and 99,
    // which would seem to fit the table. The refusal has to come before any copying, since the
    // source is a single byte.
    EXPECT_FALSE(table.write(&byte, 2, max));
    EXPECT_FALSE(table.write(&byte, max, 1));
    EXPECT_FALSE(table.write(&byte, max - 100, 200));
    // A refused write leaves the size as it was.
    EXPECT_EQ(table.size(), 17184u);
}

} // namespace
} // namespace qov::table
