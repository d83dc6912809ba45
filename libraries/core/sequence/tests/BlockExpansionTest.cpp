/*
 * Expands a parsed block description and compares the resulting sequence, transmits and receives
 * with worked values. The first test follows a valid document from text through parseBlocks and
 * expandBlocks. The second parses the same text, breaks one field at a time and expects expansion
 * to fail with a message that locates the fault.
 */
#include "core/sequence/BlockExpansion.h"

#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

namespace qov::sequence {
namespace {

// The block form of the sample linear array, with a steered block and two focus zones.
const char* const linear = R"(
frames:
  b:
    start: 0 cm
    end: 6 cm
    lines: 5
    decim: 2
    decimLPFID: 3
    output: IQ
    tgc: b
    start element: 0
    end element: 127
    start angle: -10 degrees
    end angle: 10 degrees
    vsound: 1540 m/s
    sync: true
    focus:
      - {focusdepth: 15 mm, tx: b, rx: b, dtgcs: [d25]}
      - {focusdepth: 4 cm, tx: b, rx: b, rx-aperture-offset: -2}
    acoustic mode: b
tx:
  b: {shape: +-, freq: 7.5 MHz, f-number: 2, channels: all, max-aperture: 64}
rx:
  b: {shallowfreq: 9 MHz, deepfreq: 6 MHz, filterdepth: 2 cm, fnumber: 1.5, channels: all, apod: b, ftype: dynamic, dynSpeedCorrection: 1}
blocks:
  steered: {angle: 5 degrees, frame: b}
)";

TEST(BlockExpansion, EachBlockSweepsItsFramesLinesOncePerFocusZone) {
    const Sequences expanded = expandBlocks(parseBlocks(linear).value);
    ASSERT_EQ(expanded.seq.size(), 1u);
    const SequenceInfo& steered = expanded.seq.at("steered");
    EXPECT_EQ(steered.end, 6.0);
    EXPECT_EQ(steered.decim, 2u);
    EXPECT_EQ(steered.output, OutputType::iq);
    ASSERT_EQ(steered.events.size(), 10u) << "five lines, two zones";
    EXPECT_EQ(steered.events[0].el, 0.0);
    EXPECT_EQ(steered.events[0].angle, -5.0) << "the block's steering is added";
    EXPECT_TRUE(steered.events[0].sync);
    EXPECT_FALSE(steered.events[1].sync);
    EXPECT_EQ(steered.events[1].tx, "b.1");
    EXPECT_EQ(steered.events[1].rxApertureOffset, -2);
    EXPECT_EQ(steered.events[4].el, 63.5);
    EXPECT_EQ(steered.events[9].el, 127.0);
    EXPECT_EQ(steered.events[9].angle, 15.0);
    EXPECT_EQ(steered.events[9].decimLPFID, 3u);
    ASSERT_EQ(steered.events[9].rx.size(), 1u);
    EXPECT_EQ(steered.events[9].rx[0].rx, "b.1");

    // Depths arrive here in millimetres whatever unit was written, so 4 cm becomes 40, while the
    // sequence's end above stays in centimetres.
    EXPECT_EQ(expanded.tx.at("b.0").focus, 15.0) << "mm";
    EXPECT_EQ(expanded.tx.at("b.1").focus, 40.0);
    EXPECT_EQ(expanded.tx.at("b.1").freq, 7.5);
    EXPECT_EQ(expanded.tx.at("b.1").maxAperture, 64);
    EXPECT_EQ(expanded.rx.at("b.0").filterdepth, 20.0);
    EXPECT_EQ(expanded.rx.at("b.0").dtgc, "d25");
    EXPECT_EQ(expanded.rx.at("b.1").dtgc, "");
}

TEST(BlockExpansion, MissingNamesAndTextsThatAreNoNumbersAreNamed) {
    // These changes still have to pass parsing, because names and number texts are only resolved
    // during expansion.
    Blocks blocks = parseBlocks(linear).value;
    struct Case {
        void (*change)(Blocks&);
        const char* error;
    };
    const Case cases[] = {
        {[](Blocks& b) { b.blocks.at("steered").frame = "c"; },
         "Block 'steered' names the missing frame 'c'"},
        {[](Blocks& b) { b.frames.at("b").focus[1].rx = "r"; },
         "Frame 'b' zone 1 names the missing receive 'r'"},
        {[](Blocks& b) { b.tx.at("b").freq = "fast"; },
         "Frame 'b' zone 0: 'freq' is not a number: 'fast'"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh copy, so one broken field cannot mask the next.
        Blocks changed = blocks;
        c.change(changed);
        EXPECT_EQ(test::errorOf([&] { expandBlocks(changed); }), c.error);
    }
}

} // namespace
} // namespace qov::sequence
