#include "core/table/Chain.h"
#include "core/probe/Probe.h"
#include "core/table/tests/SequenceFixtures.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qov::table {
namespace {

using qov::test::errorOf;

ImageInfo withLines(std::vector<LineInfo> lines, std::uint32_t samples = 256) {
    ImageInfo image;
    image.type = DataType::iq;
    image.compression = CompressionType::none;
    image.size = {samples, static_cast<std::uint32_t>(lines.size()), 4};
    image.samplingRate = 10.0;
    image.lines = std::move(lines);
    return image;
}

/// Line i with receive element rx(i), transmit element tx(i) and angle 0.
template <class Rx, class Tx>
std::vector<LineInfo> lines(std::size_t count, Rx rx, Tx tx) {
    std::vector<LineInfo> result;
    for (std::size_t i = 0; i < count; ++i) {
        result.push_back({rx(i), tx(i), 0.0});
    }
    return result;
}

sequence::LineFormationInfo formation(int accumulate, int push, int first, int maxPush) {
    sequence::LineFormationInfo info;
    info.iotype = sequence::IoType::iq16env8;
    info.nbeamsaccum = static_cast<std::uint8_t>(accumulate);
    info.nlinestopush = static_cast<std::uint8_t>(push);
    info.firstlinepush = static_cast<std::uint8_t>(first);
    info.maxlinepush = static_cast<std::uint8_t>(maxPush);
    return info;
}

/// A probe, sequence output, outcome and map that a step can read.
struct StepInputs {
    Probe probe;
    SequenceOutput sequence;
    ProcessOutput outcome;
    parameter::Map parameters;
    StepInputs() {
        probe.geometry.lensthickness = 1.0;
        probe.capabilities.nbeamformers = 4;
        probe.capabilities.rxClockFreq = 40.0;
        sequence.txFrequency = 5.0;
        sequence.start = 0.0;
        sequence.end = 4.0;
    }
    chain::Context context() const { return {sequence, outcome, probe, parameters}; }
};

TEST(LineFormation, PassesAccumulatesAndDropsLines) {
    const auto own = [](std::size_t i) { return static_cast<double>(i); };
    {
        // Four beamformers, one beam each, pushed in order: the lines come out unchanged.
        ImageInfo image = withLines(lines(64, own, own));
        const std::vector<LineInfo> before = image.lines;
        chain::formLines(image, formation(1, 4, 0, 3), 4);
        EXPECT_EQ(image.lines, before);
        EXPECT_EQ(image.size.numberOfLines, 64u);
    }
    {
        // One beamformer summing two beams of the same line: one line, the mean transmit.
        ImageInfo image = withLines({{5.0, 2.0, 1.5}, {5.0, 4.0, 1.5}});
        chain::formLines(image, formation(2, 1, 0, 0), 1);
        ASSERT_EQ(image.lines.size(), 1u);
        EXPECT_EQ(image.lines[0].txElement, 3.0);
        EXPECT_EQ(image.lines[0].rxElement, 5.0);
        EXPECT_EQ(image.lines[0].angle, 1.5);
    }
    {
        // Beamformers above the last pushed one are dropped: of 0..7, lines 0, 1, 4, 5 stay.
        ImageInfo image = withLines(lines(8, own, own));
        chain::formLines(image, formation(1, 2, 0, 1), 4);
        ASSERT_EQ(image.lines.size(), 4u);
        EXPECT_EQ(image.lines[2].rxElement, 4.0);
        EXPECT_EQ(image.size.numberOfLines, 4u);
    }
    {
        // The push position carries over between passes: start at 1 of 2, so each pass
        // hands out beamformer 1 before beamformer 0.
        ImageInfo image = withLines(lines(4, own, own));
        chain::formLines(image, formation(1, 2, 1, 1), 2);
        ASSERT_EQ(image.lines.size(), 4u);
        EXPECT_EQ(image.lines[0].rxElement, 1.0);
        EXPECT_EQ(image.lines[1].rxElement, 0.0);
        EXPECT_EQ(image.lines[2].rxElement, 3.0);
    }
}

TEST(LineFormation, RefusesWhatTheBeamformersCannotDo) {
    const auto own = [](std::size_t i) { return static_cast<double>(i); };
    const auto same = [](std::size_t) { return 7.0; };
    struct Case {
        const char* what;
        ImageInfo image;
        sequence::LineFormationInfo info;
        int beamformers;
        std::string error;
    };
    ImageInfo turning = withLines({{7.0, 0.0, 0.0}, {7.0, 0.0, 2.5}});
    const std::vector<Case> cases{
        {"push past the beamformers", withLines({}), formation(1, 1, 0, 4), 4,
         "Cannot push lines up to 4 with only 4 beamformers"},
        {"no beamformers", withLines({}), formation(1, 1, 0, 0), 0,
         "Cannot push lines up to 0 with only 0 beamformers"},
        {"angles differ", turning, formation(2, 1, 0, 0), 1,
         "Beamforming error: accumulating angle of 0 degrees with angle of 2.5 in beamformer 0 "
         "at line 1"},
        {"receive elements differ", withLines(lines(2, own, own)), formation(2, 1, 0, 0), 1,
         "Beamforming error: accumulating receive 0 with receive 1 in beamformer 0 at line 1"},
        // Three lines over two beamformers: the second pass fills beamformer 0 only.
        {"push a beamformer that got nothing", withLines(lines(3, same, own)),
         formation(1, 2, 0, 1), 2, "Beamforming error: pushing empty beamformer 1 at line 2"},
        // No beams accumulated: every push is empty, and nothing may loop for ever.
        {"nothing accumulated", withLines(lines(4, own, own)), formation(0, 0, 0, 0), 1,
         "Beamforming error: pushing empty beamformer 0 at line 0"},
    };
    for (Case c : cases) {
        EXPECT_EQ(errorOf([&] { chain::formLines(c.image, c.info, c.beamformers); }), c.error)
            << c.what;
    }
}

TEST(ColorLines, ReorderEnsemblesByGroup) {
    // 12 lines, ensemble 4, receive elements 0, 1, 2, 0, 1, 2, ...: u = 3, g = 3, one group.
    ImageInfo image = withLines(lines(
        12, [](std::size_t i) { return static_cast<double>(i % 3); },
        [](std::size_t i) { return static_cast<double>(i); }));
    const chain::ColorGroups groups = chain::reorderColorLines(image, 4);
    EXPECT_EQ(groups.groups, 1u);
    EXPECT_EQ(groups.groupSize, 3u);
    EXPECT_EQ(groups.lastGroupSize, 3u);
    std::vector<double> order;
    for (const LineInfo& line : image.lines) {
        order.push_back(line.txElement);
    }
    EXPECT_EQ(order, (std::vector<double>{0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}));

    // 10 distinct positions in groups of 4 (position 4 repeats position 0): groups of 4, 4
    // and a last one of 2; each line's ensemble is contiguous and the count unchanged.
    ImageInfo wide = withLines(lines(
        20, [](std::size_t i) { return static_cast<double>(i % 4); },
        [](std::size_t i) { return static_cast<double>(i); }));
    const chain::ColorGroups three = chain::reorderColorLines(wide, 2);
    EXPECT_EQ(three.groups, 3u);
    EXPECT_EQ(three.groupSize, 4u);
    EXPECT_EQ(three.lastGroupSize, 2u);
    ASSERT_EQ(wide.lines.size(), 20u);
    EXPECT_EQ(wide.lines[16].txElement, 16.0);
    EXPECT_EQ(wide.lines[17].txElement, 18.0);

    ImageInfo empty = withLines({});
    const chain::ColorGroups none = chain::reorderColorLines(empty, 4);
    EXPECT_EQ(none.groups + none.groupSize + none.lastGroupSize, 0u);
}

TEST(ColorLines, EnsembleOfOneLooksNoFurtherThanTheList) {
    // Three distinct positions, no repeat: one group of u + 1 = 4, the last one holding 3.
    // A stale line of position 0 sits just past the list's end, where no search may look.
    ImageInfo image;
    image.lines.reserve(4);
    for (const double rx : {0.0, 1.0, 2.0, 0.0}) {
        image.lines.push_back({rx, rx, 0.0});
    }
    image.lines.pop_back();
    image.size.numberOfLines = 3;
    const chain::ColorGroups groups = chain::reorderColorLines(image, 1);
    EXPECT_EQ(groups.groups, 1u);
    EXPECT_EQ(groups.groupSize, 4u);
    EXPECT_EQ(groups.lastGroupSize, 3u);
    ASSERT_EQ(image.lines.size(), 3u);
    EXPECT_EQ(image.lines[2].rxElement, 2.0);
}

TEST(ColorLines, EnsemblesMustDivideTheLines) {
    ImageInfo ten = withLines(std::vector<LineInfo>(10));
    EXPECT_EQ(errorOf([&] { chain::reorderColorLines(ten, 4); }),
              "Color line formation has input lines 10 which is not a multiple of the ensemble 4");
    EXPECT_EQ(errorOf([&] { chain::reorderColorLines(ten, 0); }),
              "Color line formation has input lines 10 which is not a multiple of the ensemble 0");
}

TEST(ProcessingChain, DopplerStepsReshapeTheImage) {
    StepInputs setup;
    {
        // Wall filter: every ensemble-th line, 8-byte samples.
        ImageInfo image = withLines(std::vector<LineInfo>(48));
        for (std::size_t i = 0; i < 48; ++i) {
            image.lines[i].rxElement = static_cast<double>(i);
        }
        sequence::CfiWfAcInfo info;
        info.ensemble = 8;
        chain::apply(image, info, setup.context());
        ASSERT_EQ(image.lines.size(), 6u);
        EXPECT_EQ(image.lines[5].rxElement, 40.0);
        EXPECT_EQ(image.size.numberOfLines, 6u);
        EXPECT_EQ(image.size.sampleSize, 8u);
        info.ensemble = 0;
        EXPECT_EQ(errorOf([&] { chain::apply(image, info, setup.context()); }),
                  "Cannot perform color wall filtering with an ensemble of 0");
    }
    {
        // PW wall filter: 256 pulses into 8 lines of 32 samples.
        ImageInfo image = withLines(std::vector<LineInfo>(256), 100);
        image.spectral = SpectralInfo{250, 250, sequence::DuplexMode::mono};
        sequence::PwWfInfo info;
        info.linesOut = 8;
        chain::apply(image, info, setup.context());
        EXPECT_EQ(image.size.numberOfLines, 8u);
        EXPECT_EQ(image.size.samplesPerLine, 32u);
        EXPECT_EQ(image.spectral->lrp, 250u * 32u);
        ASSERT_TRUE(image.pwDoppler && image.audio);
        EXPECT_EQ(image.pwDoppler->samplesBeforeFft, 100u);
        EXPECT_EQ(image.pwDoppler->txFrequency, 5.0);
        EXPECT_EQ(image.audio->channels, 2);
        EXPECT_EQ(image.audio->bitsPerSample, 16);
        EXPECT_EQ(image.audio->samplingRate, 4000.0);
    }
    {
        // Vibro at 2 kHz: 500 µs between pulses, 500000 between lines.
        ImageInfo image = withLines({});
        sequence::VibroProcInfo info;
        info.prf = 2.0;
        chain::apply(image, info, setup.context());
        ASSERT_TRUE(image.spectral);
        EXPECT_EQ(image.spectral->prp, 500u);
        EXPECT_EQ(image.spectral->lrp, 500000u);
        EXPECT_EQ(image.type, DataType::vibroElastographyImage);
        // A zero rate saturates instead of converting infinity.
        info.prf = 0.0;
        chain::apply(image, info, setup.context());
        EXPECT_EQ(image.spectral->prp, std::numeric_limits<std::uint32_t>::max());
    }
}

TEST(ProcessingChain, DopplerStepsRefuseWhatTheyCannotDivide) {
    StepInputs setup;
    ImageInfo plain = withLines(std::vector<LineInfo>(256));
    sequence::PwWfInfo pw;
    pw.linesOut = 8;
    ImageInfo spectral = plain;
    spectral.spectral = SpectralInfo{};
    sequence::PwWfInfo none = pw;
    none.linesOut = 0;
    sequence::PwWfInfo uneven = pw;
    uneven.linesOut = 7;
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&] { chain::apply(plain, pw, setup.context()); },
         "Attempt to add PW wall filter to non-spectral data"},
        {[&] { chain::apply(spectral, none, setup.context()); },
         "Cannot divide 256 pulses into 0 output lines for PW"},
        {[&] { chain::apply(spectral, uneven, setup.context()); },
         "Cannot divide 256 pulses into 7 output lines for PW"},
        {[&] { chain::apply(plain, sequence::CfiProcInfo{}, setup.context()); },
         "Cannot perform color processing with unspecified color PRF"},
    };
    for (const auto& [run, error] : cases) {
        EXPECT_EQ(errorOf(run), error);
    }
}

TEST(ProcessingChain, EnvelopeResamplesAndKeepsAnEarlierRegion) {
    StepInputs setup;
    sequence::EnvLogInfo info;
    info.decim = 2;
    // 512 samples at 10 MHz of a 40 MHz clock: ratio 4, 2048 ticks, (2048 + 16) / 32 x 16 =
    // 1024 samples at 20 MHz; the delay of 8 samples at 10 MHz is 16 at 20 MHz.
    ImageInfo image = withLines(std::vector<LineInfo>(64), 512);
    image.delaySamples = 8.0;
    chain::apply(image, info, setup.context());
    EXPECT_EQ(image.size.samplesPerLine, 1024u);
    EXPECT_EQ(image.samplingRate, 20.0);
    EXPECT_EQ(image.delaySamples, 16.0);
    EXPECT_EQ(image.type, DataType::bPreScan);
    EXPECT_EQ(image.size.sampleSize, 1u);
    // 4 cm at 20 MHz and 1540 m/s: 4 x 10000 x 2 / 1540 x 20 = 1038.96 -> 1039, past the end.
    ASSERT_TRUE(image.roi);
    EXPECT_EQ(*image.roi, (prescan::ROI{0, 63, 0, 1023}));

    ImageInfo boxed = withLines(std::vector<LineInfo>(64), 512);
    boxed.roi = prescan::ROI{1, 2, 3, 4};
    info.mmode = true;
    chain::apply(boxed, info, setup.context());
    EXPECT_EQ(*boxed.roi, (prescan::ROI{1, 2, 3, 4}));
    EXPECT_EQ(boxed.type, DataType::mPreScan);

    // Compounding and the biopsy guide come from their groups; without them they are cleared.
    setup.parameters = test::loadParameters("parameters-color.yml");
    chain::apply(boxed, info, setup.context());
    ASSERT_TRUE(boxed.compound && boxed.biopsy);
    EXPECT_EQ(boxed.compound->blend, 0.25);
    setup.parameters.clear();
    chain::apply(boxed, info, setup.context());
    EXPECT_FALSE(boxed.compound);
    EXPECT_FALSE(boxed.biopsy);
}

TEST(ProcessingChain, EnvelopeRegionCoversTheReceiveWindowsSagitta) {
    // 1024 samples at 10 MHz become 2048 at 20 MHz. From 1 cm to 5 cm: 4 cm is 1039 samples;
    // 5 cm, with the 1 cm sagitta of a 60 mm flat adapter on a 50 mm arc, 1299.
    struct Case {
        const char* what;
        probe::Type type;
        boost::optional<probe::Adapter> adapter;
        std::uint32_t endSample;
    };
    const std::vector<Case> cases{
        {"curved, no adapter", probe::Type::curved, boost::none, 1039},
        {"curved, flat adapter", probe::Type::curved,
         probe::Adapter{probe::AdapterType::linear, 2.0, 60.0}, 1299},
        {"curved, phased adapter", probe::Type::curved,
         probe::Adapter{probe::AdapterType::phased, 2.0, 60.0}, 1039},
        // Half the width past the radius: no sagitta, never a NaN depth.
        {"curved, adapter wider than the arc", probe::Type::curved,
         probe::Adapter{probe::AdapterType::linear, 2.0, 120.0}, 1039},
        {"linear, flat adapter", probe::Type::linear,
         probe::Adapter{probe::AdapterType::linear, 2.0, 60.0}, 1039},
    };
    for (const Case& c : cases) {
        StepInputs setup;
        setup.probe.geometry.type = c.type;
        setup.probe.geometry.radius = 50.0;
        setup.probe.adapter = c.adapter;
        setup.sequence.start = 1.0;
        setup.sequence.end = 5.0;
        sequence::EnvLogInfo info;
        info.decim = 2;
        ImageInfo image = withLines(std::vector<LineInfo>(64), 1024);
        chain::apply(image, info, setup.context());
        ASSERT_EQ(image.samplingRate, 20.0) << c.what;
        ASSERT_TRUE(image.roi) << c.what;
        EXPECT_EQ(*image.roi, (prescan::ROI{0, 63, 0, c.endSample})) << c.what;
    }
}

TEST(RoiMapping, DisplayBoxOnTheImagesLinesAndSamples) {
    // A linear image: 128 lines over elements 0..127 at 10 MHz, 512 samples, delay 100.
    ImageInfo image = withLines(lines(
                                    128, [](std::size_t i) { return static_cast<double>(i); },
                                    [](std::size_t i) { return static_cast<double>(i); }),
                                512);
    image.delaySamples = 100.0;
    prescan::Metrics display;
    display.lineDensity = 256;
    display.samplingRate = 20.0;
    display.firstElement = 0.0;
    display.lastElement = 127.0;
    // Lines: 127 / 255 x 64 = 31.87 -> 32 and 127 / 255 x 192 = 95.6 -> 96.
    // Samples: lens 1 mm = 2 x 1000 / 1540 x 20 = 25.97 display samples, o = 100 - 12.99;
    // 200 -> 100 - 87.01 = 12.99 -> 13 and 600 -> 213.
    EXPECT_EQ(chain::mapRoi(image, display, {64, 192, 200, 600}, 1.0),
              (prescan::ROI{32, 96, 13, 213}));
    // Bounds outside the image clamp to its first and last index.
    EXPECT_EQ(chain::mapRoi(image, display, {0, 1000, 0, 2000}, 1.0),
              (prescan::ROI{0, 127, 0, 511}));
    // Without a sampling rate the samples span the whole line.
    image.samplingRate = 0.0;
    EXPECT_EQ(chain::mapRoi(image, display, {64, 192, 200, 600}, 1.0),
              (prescan::ROI{32, 96, 0, 511}));

    // A phased image (one receive element, angles -45..45) maps by angle: display line 128
    // of 256 over the same angles is -45 + 90 / 255 x 128 = 0.18 degrees -> image line 64.
    ImageInfo phased = withLines({{64.0, 64.0, -45.0}, {64.0, 64.0, 45.0}}, 512);
    phased.size.numberOfLines = 128;
    display.firstElement = display.lastElement = 64.0;
    display.firstAngle = -45.0;
    display.lastAngle = 45.0;
    EXPECT_EQ(chain::mapRoi(phased, display, {128, 128, 0, 0}, 1.0).startLine, 64u);
}

TEST(ProcessingChain, ColourAndStrainReadTheirDisplayGroups) {
    StepInputs setup;
    setup.sequence.prf = 4.0;
    setup.parameters = test::loadParameters("parameters-color.yml");
    // 17 lines over receive elements 80..96; the colour box spans display lines 8..40 of 64
    // over the same elements: 80 + 16 / 63 x 8 = 82.03 -> line 2, 80 + 16 / 63 x 40 = 90.16
    // -> line 10. Without a sampling rate the box keeps whole lines.
    const auto own = [](std::size_t i) { return 80.0 + static_cast<double>(i); };
    ImageInfo image = withLines(lines(17, own, own), 512);
    image.samplingRate = 0.0;
    sequence::CfiProcInfo info;
    info.output = CfiType::power;
    chain::apply(image, info, setup.context());
    ASSERT_TRUE(image.roi && image.map && image.color);
    EXPECT_EQ(*image.roi, (prescan::ROI{2, 10, 0, 511}));
    EXPECT_EQ(image.map->mapId, "velocity/1.png");
    EXPECT_EQ(image.color->type, CfiType::power);
    EXPECT_EQ(image.color->prf, 4.0);
    EXPECT_EQ(image.color->txFrequency, 5.0);
    EXPECT_EQ(image.type, DataType::colorPreScan);
    EXPECT_EQ(image.size.sampleSize, 1u);

    // Without the groups the box stays as it was and the map is cleared.
    setup.parameters.clear();
    chain::apply(image, info, setup.context());
    EXPECT_EQ(*image.roi, (prescan::ROI{2, 10, 0, 511}));
    EXPECT_FALSE(image.map);

    // Strain: 192 lines over elements 0..191, the box on display lines 16..112 of 128:
    // 191 / 127 x 16 = 24.06 -> 24 and 191 / 127 x 112 = 168.44 -> 168.
    setup.parameters = test::loadParameters("parameters-strain.yml");
    const auto index = [](std::size_t i) { return static_cast<double>(i); };
    ImageInfo strained = withLines(lines(192, index, index), 512);
    sequence::StrainProcInfo strain;
    strain.numWindows = 32;
    chain::apply(strained, strain, setup.context());
    ASSERT_TRUE(strained.roi && strained.map);
    EXPECT_EQ(strained.roi->startLine, 24u);
    EXPECT_EQ(strained.roi->endLine, 168u);
    EXPECT_LE(strained.roi->endSample, strained.size.samplesPerLine - 1);
    EXPECT_EQ(strained.map->mapId, "strain/1.png");
    EXPECT_EQ(strained.type, DataType::strainPreScan);
    EXPECT_EQ(strained.size.sampleSize, 1u);
}

TEST(ProcessingChain, DataTypesFollowTheStepsOutput) {
    using sequence::IoType;
    const std::pair<IoType, DataType> types[] = {
        {IoType::iq16env8, DataType::bPreScan}, {IoType::rf32rf16, DataType::rf},
        {IoType::iq16i16, DataType::i},         {IoType::iq16q16, DataType::q},
        {IoType::iq16iq16, DataType::iq},       {IoType::env8env8, DataType::bPreScan},
        {IoType::none, DataType::bPreScan},     {static_cast<IoType>(9), DataType(-1)}};
    for (const auto& [io, type] : types) {
        EXPECT_EQ(chain::dataTypeOf(io), type) << static_cast<int>(io);
    }
    EXPECT_EQ(chain::sampleSizeOf(DataType::bPostScan), 4u);
    EXPECT_EQ(chain::sampleSizeOf(DataType::rf), 2u);
    EXPECT_EQ(chain::sampleSizeOf(DataType::i), 2u);
    EXPECT_EQ(chain::sampleSizeOf(DataType::iq), 4u);
    EXPECT_EQ(chain::sampleSizeOf(DataType(-1)), 0u);
}

} // namespace
} // namespace qov::table
