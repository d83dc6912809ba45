// The sequence table build: record layout and words of an event, the event walk with
// repeats, timing, the per-sequence outputs, and builds from the authored fixtures.

#include "core/table/tests/SequenceFixtures.h"

#include "core/log/Hub.h"
#include "core/table/EventIterator.h"
#include "core/table/EventLayout.h"
#include "core/table/SectionBit.h"
#include "core/table/Sequence.h"
#include "core/table/TGCBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qov::table::test {
namespace {

// A change to the record layout, or a probe with other receive channel or beamformer counts, makes
// this and the offsets below wrong.
constexpr std::size_t recordWords = 316; // v2, R 32, B 8
// Offsets of the sections within a record. Each section starts where the one before ends, and the
// last word links to the next event: 182 + 3 + 6 + 118 + 6 + 1 = 316.
constexpr std::size_t txWords = 0, tgcWords = 182, rxWords = 185, mbfWords = 191, timerWords = 309,
                      nextWord = 315;

// Reads one word of event k's record. The checked at() throws past the end, so a table that is too
// short fails the test instead of reading foreign memory.
std::uint32_t at(const Sequence& table, std::size_t k, std::size_t word) {
    return table.entries().at(k * recordWords + word);
}

/// Word `index` of beamformer `b`'s block in event `k` (v2: 8 beamformers interleaved).
std::uint32_t beamformerWord(const Sequence& table, std::size_t k, int b, int index) {
    // The 2 skips the section header. Word 11 of beamformer 3 in event 0 is at 191 + 2 + 3 + 8 x
    // 11 = 284.
    return at(table, k, mbfWords + 2 + static_cast<std::size_t>(b + 8 * index));
}

TEST(SequenceTest, OneEventRecordOnV2) {
    const SequenceInputs in;
    Sequence table;
    const auto outputs = in.build(table);
    // ASSERT, because the reads below rely on a complete record.
    ASSERT_EQ(table.entries().size(), recordWords);
    EXPECT_EQ(table.size(), 4 * recordWords);
    // A section's first word is the complement of its section bit: ~4 here and ~2 for the tgc
    // section below. The bits themselves are listed in the section bit test.
    EXPECT_EQ(at(table, 0, txWords), 0xFFFFFFFBu);
    EXPECT_EQ(at(table, 0, txWords + 1), 0x800000AAu);
    EXPECT_EQ(at(table, 0, txWords + 2), 0x88880000u);
    EXPECT_EQ(at(table, 0, tgcWords), 0xFFFFFFFDu);
    EXPECT_EQ(at(table, 0, tgcWords + 1), 0x80000001u);
    EXPECT_EQ(at(table, 0, tgcWords + 2), 0u); // curve "g" has index 0
    // The low part counts the words after the two header words: 309 - 191 - 2 = 116.
    EXPECT_EQ(at(table, 0, mbfWords + 1), 0x80000000u | 116u);

    // Receive window, 0 to 4 cm through a 1 mm lens, 40 MHz / decim 2 = 20 samples per µs:
    // start = round(0.1 x 20000 / 1540 x 20) = 26; rounded start = (2 x 26 + 1 + 608) / 2
    // = 330; end = round(4.1 x 20000 / 1540 x 20) = 1065; length 1039 -> 1040.
    EXPECT_EQ(at(table, 0, rxWords + 2), 1040u);
    EXPECT_EQ(at(table, 0, rxWords + 3), 330u);
    EXPECT_EQ(at(table, 0, rxWords + 4), 0u);   // event index
    EXPECT_EQ(at(table, 0, rxWords + 5), 170u); // trunc(40 x 512 / 120) = trunc(170.67)

    // Minimum duration ceil((330 + 1040) / 20) + 30 = 99 µs.
    EXPECT_EQ(at(table, 0, timerWords + 2), 400u);            // 40 x 10
    // With the 400 before and the 800 after, the three waits add up to 3960 = 40 x 99 ticks, the
    // whole line duration. The fixed parts of 10 and 20 µs are the 30 µs included in the minimum.
    EXPECT_EQ(at(table, 0, timerWords + 3), 40u * (99 - 30)); // 2760
    EXPECT_EQ(at(table, 0, timerWords + 4), 800u);            // 40 x 20
    // 6 = 2 + 4: bit 1 marks the first event of a sequence, and bit 2 comes from the sync set in
    // the fixture.
    EXPECT_EQ(at(table, 0, timerWords + 5), 6u);              // first event, sync
    EXPECT_EQ(at(table, 0, nextWord), 0u);                    // points to itself

    // One mapping fills all eight beamformers; only beamformer 0 owns it.
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(beamformerWord(table, 0, b, 11) >> 31, b == 0 ? 1u : 0u) << b;
        // The gain is a factor with 8 fraction bits, so 256 stands for 1.0.
        EXPECT_EQ(beamformerWord(table, 0, b, 9) >> 16, 256u) << b; // no lgc: 0 dB
        // Without a tgc max curve the value is 40.
        EXPECT_EQ(beamformerWord(table, 0, b, 12), tgcMaxCode(driver::HardwareVersion::v2, 40.0));
    }

    ASSERT_EQ(outputs.size(), 1u);
    const SequenceOutput& out = outputs.at("a");
    EXPECT_EQ(out.eventCount, 1);
    EXPECT_EQ(out.lineDurationTotal, 99);
    EXPECT_DOUBLE_EQ(out.txFrequency, 5.0);
    EXPECT_DOUBLE_EQ(out.shallowFreq, 6.0);
    EXPECT_DOUBLE_EQ(out.deepFreq, 3.0);
    EXPECT_DOUBLE_EQ(out.filterDepth, 40.0);
    EXPECT_DOUBLE_EQ(out.end, 4.0);
    EXPECT_EQ(out.info.type, DataType::iq);
    EXPECT_EQ(out.info.compression, CompressionType::none);
    EXPECT_DOUBLE_EQ(out.info.samplingRate, 20.0);
    // The delay is the exact window start of 26 samples, not the 330 written to the record.
    EXPECT_DOUBLE_EQ(out.info.delaySamples, 26.0);
    EXPECT_EQ(out.info.size.samplesPerLine, 1040u);
    // All eight beamformers deliver a line, including the seven that only repeat the mapping.
    EXPECT_EQ(out.info.size.numberOfLines, 8u);
    EXPECT_EQ(out.info.size.sampleSize, 1u);
    ASSERT_EQ(out.info.lines.size(), 8u);
    for (const LineInfo& line : out.info.lines) {
        EXPECT_EQ(line, (LineInfo{95.5, 95.5, 0.0}));
    }
}

// The bits are not in value order; a number without a section has every bit set.
TEST(SequenceTest, SectionBitsOfEverySectionAndOfOtherNumbers) {
    const std::vector<std::pair<int, std::int32_t>> cases = {
        {0, 4}, {1, 1}, {2, 2}, {3, 16}, {4, 32}, {5, 8}, {-1, -1}, {6, -1}, {255, -1}};
    for (const auto& [value, bit] : cases) {
        // The expected -1 is the signed value with all 32 bits set, as a number outside the
        // sections must give.
        EXPECT_EQ(sectionBit(static_cast<EventConfigSection>(value)), bit) << value;
    }
}

// A section the layout lacks is named in the error, or "unknown" for a number without a name.
TEST(SequenceTest, AHeaderForASectionMissingFromTheLayoutFailsNamingIt) {
    EventLayout layout = eventLayout(v2Probe().capabilities);
    layout.sections.erase(EventConfigSection::tgc);
    // The buffer keeps the size of a full record, so a header written despite the missing section
    // would still land inside it.
    std::vector<std::uint32_t> words(static_cast<std::size_t>(layout.recordWords));
    const std::vector<std::pair<EventConfigSection, std::string>> cases = {
        {EventConfigSection::tgc, "Section info missing section: tgc"},
        {static_cast<EventConfigSection>(9), "Section info missing section: unknown"}};
    for (const auto& [section, message] : cases) {
        try {
            writeSectionHeader(words.data(), layout, section);
            // Reached only when nothing was thrown. An exception that is not a std::runtime_error
            // passes the handler below and fails the test too.
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// Checks the walk on its own, without a table. On replay r, counted from 0, r times the steps is
// added to the element and angle of each event in the group.
TEST(SequenceTest, RepeatInstructionsReplayConsecutiveEventGroups) {
    sequence::SequenceInfo seq;
    for (double el : {10.0, 20.0, 30.0}) {
        seq.events.push_back(SequenceInputs::event(el));
    }
    struct Case {
        std::vector<sequence::EventRepeat> repeat;
        std::vector<double> elements;
        std::vector<double> angles;
    };
    const Case cases[] = {
        {{}, {10, 20, 30}, {0, 0, 0}},
        // Two events three times, one element further each time, then the rest once.
        {{{2, 3, 1.0, 0.0}}, {10, 20, 11, 21, 12, 22, 30}, {0, 0, 0, 0, 0, 0, 0}},
        // Consecutive instructions, each over its own events.
        {{{1, 2, 0.0, 5.0}, {1, 2, 4.0, 0.0}}, {10, 10, 20, 24, 30}, {0, 5, 0, 0, 0}},
        {{{3, 2, 0.0, -1.0}}, {10, 20, 30, 10, 20, 30}, {0, 0, 0, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        // The stored events are shared by all cases, so a shift left behind in them by one walk
        // would show up in the next case.
        seq.repeat = c.repeat;
        std::vector<double> elements;
        std::vector<double> angles;
        for (auto it = EventIterator::begin(seq); it != EventIterator::end(seq); ++it) {
            elements.push_back((*it).el);
            angles.push_back((*it).angle);
        }
        // Exact comparison of doubles works because all elements and steps are whole numbers.
        EXPECT_EQ(elements, c.elements);
        EXPECT_EQ(angles, c.angles);
        // The count must match what the walk plays, here 2 x 3 + 1 = 7 for the second case.
        EXPECT_EQ(eventCount(seq), c.elements.size());
    }
}

TEST(SequenceTest, EventsChainAcrossSequencesAndRepeatsFillTheOutput) {
    SequenceInputs in;
    in.seq("a").events = {SequenceInputs::event(40), SequenceInputs::event(50),
                          SequenceInputs::event(60)};
    in.seq("b") = in.seq("a");
    // Keeps only the event at element 40, which the repeat then plays at 40 and 42.
    in.seq("b").events.resize(1);
    in.seq("b").repeat = {{1, 2, 2.0, 0.0}};
    // "off" is not defined among the sequences; being disabled, it is skipped without an error.
    // The records are then 0 to 2 for "a" and 3 to 4 for "b".
    in.imaging = {{"a", "x", true}, {"off", "x", false}, {"b", "y", true}};
    Sequence table;
    const auto outputs = in.build(table);
    ASSERT_EQ(table.entries().size(), 5 * recordWords);
    for (std::size_t k = 0; k < 5; ++k) {
        // The links run on from one sequence into the next, and the last record points back to
        // record 0, which closes the loop.
        EXPECT_EQ(at(table, k, nextWord), (k + 1) % 5) << k;
        // The event index counts through the whole table and does not restart at 0 for "b".
        EXPECT_EQ(at(table, k, rxWords + 4), k) << k;
        // The first event of each sequence carries flag bit 1.
        EXPECT_EQ(at(table, k, timerWords + 5) & 2u, (k == 0 || k == 3) ? 2u : 0u) << k;
    }
    EXPECT_EQ(outputs.at("a").eventCount, 3);
    EXPECT_EQ(outputs.at("b").eventCount, 2);
    EXPECT_EQ(outputs.at("b").lineDurationTotal, 2 * 99);
    EXPECT_EQ(outputs.at("b").info.size.numberOfLines, 16u);
    EXPECT_DOUBLE_EQ(outputs.at("b").info.lines.back().txElement, 42.0); // 40 + 1 x 2
    EXPECT_EQ(outputs.count("off"), 0u);
}

TEST(SequenceTest, BlankEventsAndLineDurations) {
    SequenceInputs in;
    auto& seq = in.seq("a");
    // Applies to events without a duration of their own: events 0 and 1 take 150, while event 2
    // keeps its 99.
    seq.targetLineDuration = 150;
    seq.events.push_back(SequenceInputs::event(60));
    seq.events.back().blank = true;
    seq.events.back().cw = true;
    seq.events.back().sldma = true;
    seq.events.push_back(SequenceInputs::event(70));
    seq.events.back().lineDuration = 99; // exactly the minimum
    Sequence table;
    const SequenceOutput out = in.build(table).at("a");
    EXPECT_EQ(at(table, 0, timerWords + 3), 40u * (150 - 30)); // the target duration
    EXPECT_EQ(at(table, 1, rxWords + 2), 0u);                  // blank: nothing recorded
    // Neither the first-event flag nor sync is set, as this is the second event and does not ask
    // for sync.
    EXPECT_EQ(at(table, 1, timerWords + 5), 8u | 16u);         // cw, sldma
    EXPECT_EQ(at(table, 2, rxWords + 2), 1040u);
    EXPECT_EQ(at(table, 2, timerWords + 3), 40u * (99 - 30));
    // The blank event records nothing but still takes its 150 µs, and it counts as an event below.
    EXPECT_EQ(out.lineDurationTotal, 150 + 150 + 99);
    EXPECT_EQ(out.eventCount, 3);
    EXPECT_EQ(out.info.size.numberOfLines, 16u); // the blank event adds no lines
    ASSERT_EQ(out.info.lines.size(), 16u);
    EXPECT_DOUBLE_EQ(out.info.lines.back().txElement, 70.0);
}

TEST(SequenceTest, LateralGainAndTgcMaxCurvesFollowTheLineAngle) {
    SequenceInputs in;
    // Each point is a gain in dB and an angle in degrees. From -6 dB at -10 degrees to 6 dB at 10,
    // the line passes 0 dB at 0 degrees and 3 dB at 5.
    in.lgc["l"] = {{6.0, 10.0}, {-6.0, -10.0}}; // unsorted on purpose
    in.lgc["loud"] = {{70.0, 0.0}};
    // Equal values at both ends keep the curve at 20 for every angle used here, so all beamformers
    // get the same code, and not the one for 40 that applies without a curve.
    in.tgcmax["m"] = {{20.0, -45.0}, {20.0, 45.0}};
    in.seq("a").lgc = std::string("l");
    in.seq("a").tgcmax = std::string("m");
    auto& event = in.seq("a").events[0];
    // The second number is the angle at which the curves are read. The 20 degrees of the last
    // mapping lie outside the gain curve, which ends at 10.
    event.rx = {{0.0, 0.0, "r"}, {0.0, 5.0, "r"}, {0.0, 20.0, "r"}};
    Sequence table;
    in.build(table);
    EXPECT_EQ(beamformerWord(table, 0, 0, 9) >> 16, 256u); // 0 dB at 0 degrees
    EXPECT_EQ(beamformerWord(table, 0, 1, 9) >> 16, 362u); // 3 dB: 1.41254 x 256 = 361.6
    EXPECT_EQ(beamformerWord(table, 0, 2, 9) >> 16, 511u); // held at 6 dB: 1.99526 x 256
    EXPECT_EQ(beamformerWord(table, 0, 3, 9) >> 16, 256u); // beamformer 3 reuses mapping 0
    for (int b = 0; b < 8; ++b) {
        EXPECT_EQ(beamformerWord(table, 0, b, 12), tgcMaxCode(driver::HardwareVersion::v2, 20.0));
    }

    in.seq("a").lgc = std::string("loud"); // 70 dB is limited to 60: 1000 x 256 > 65535
    in.build(table);
    // The gain field has 16 bits, so the product is held at its largest value instead of wrapping
    // around.
    EXPECT_EQ(beamformerWord(table, 0, 0, 9) >> 16, 0xFFFFu);
}

TEST(SequenceTest, SequenceEnabledTwiceRestartsItsDescription) {
    SequenceInputs in;
    // Two enabled entries for one sequence. Its events are written to the table twice, but the
    // outputs are keyed by sequence name and hold a single description.
    in.imaging = {{"a", "b", true}, {"a", "needle", true}};
    Sequence table;
    const auto outputs = in.build(table);
    ASSERT_EQ(table.entries().size(), 2 * recordWords);
    EXPECT_EQ(at(table, 0, nextWord), 1u);
    EXPECT_EQ(at(table, 1, nextWord), 0u);
    const SequenceOutput& out = outputs.at("a");
    // The second walk starts the counts again, so these are the values of one pass and not a sum
    // over both.
    EXPECT_EQ(out.eventCount, 1);
    EXPECT_EQ(out.lineDurationTotal, 99);
    EXPECT_EQ(out.info.size.numberOfLines, 8u);
    EXPECT_EQ(out.info.lines.size(), 8u); // line count and line list agree
}

TEST(SequenceTest, RebuildRewritesTheWholeTable) {
    SequenceInputs in;
    in.seq("a").output = sequence::OutputType::rf;
    in.seq("a").events.push_back(SequenceInputs::event(20));
    Sequence used;
    in.build(used);
    Sequence fresh;
    // The same arguments that SequenceInputs::build passes, so this table equals the first state
    // of the reused one. Its outputs are checked further down, after the inputs have changed.
    const auto outputs =
        fresh.build(in.imaging, in.sequences.seq, in.sequences.tx, in.sequences.rx, in.lgc,
                    in.tgcmax, in.apodization, in.vsound, in.tgc, in.dtgc, in.probe);
    in.seq("a").events.pop_back();
    in.seq("a").events[0].el = 30;
    Sequence other;
    in.build(other);
    // The table that held two events now takes the one-event build.
    in.build(used);
    EXPECT_EQ(used.entries(), other.entries()); // nothing of the longer build survives
    EXPECT_EQ(outputs.at("a").info.type, DataType::rf);
    // RF samples have size 2, against 1 for IQ in the one-event test.
    EXPECT_EQ(outputs.at("a").info.size.sampleSize, 2u);
    EXPECT_EQ(beamformerWord(fresh, 0, 0, 11) & (1u << 30), 0u); // RF

    // With no sequence enabled the build succeeds, returns no outputs and empties the table.
    in.imaging[0].enabled = false;
    EXPECT_TRUE(in.build(used).empty());
    EXPECT_EQ(used.size(), 0u);
}

TEST(SequenceTest, ManyEventsAreWarnedAboutOnce) {
    std::vector<std::string> warnings;
    std::vector<std::string> functions;
    // Declared after the two vectors, and so destroyed before them: the callback writes to both by
    // reference.
    const log::Connection connection =
        log::connect(log::Level::warn,
                     [&](const log::Info& info, const std::shared_ptr<const std::string>& text) {
                         warnings.push_back(*text);
                         functions.emplace_back(info.function);
                     });
    SequenceInputs in;
    // 4096 events are the most that pass without a warning. The single stored event keeps the
    // inputs small.
    in.seq().repeat = {{1, 4096, 0.0, 0.0}};
    Sequence table;
    in.build(table);
    EXPECT_TRUE(warnings.empty());
    in.seq().repeat[0].times = 4097;
    in.build(table);
    // One warning for the whole build, not one per event past the limit. ASSERT guards the element
    // reads that follow.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Hey, there's a lot of events you're sequencing here: 4097");
    EXPECT_EQ(functions[0], "build");
    // The warning does not cut the table short.
    EXPECT_EQ(table.entries().size(), 4097 * recordWords);
}

TEST(SequenceTest, AuthoredFixturesBuildOnEveryProbe) {
    const sequence::Script script = loadScript("script-full.yml");
    const sequence::Sequences sequences = loadSequences("sequences-full.yml");
    const auto indices = [](const auto& section) {
        CurveIndices map;
        for (const auto& [name, value] : section) {
            // Numbers the curves 0, 1, 2 in the order of the section; the size is read before the
            // new entry goes in.
            map.emplace(name, static_cast<std::int32_t>(map.size()));
        }
        return map;
    };
    for (const Probe& probe : {v2Curved192(), v1Curved(), v1Linear()}) {
        Sequence table;
        const auto outputs =
            table.build(script.imaging, sequences.seq, sequences.tx, sequences.rx, script.lgc,
                        script.tgcmax, indices(script.apod), script.setup.vsound,
                        indices(script.tgc), indices(script.dtgc), probe);
        // b: 2 events x 8 + 1 blank, walked twice (B-mode and needle); cfi 3 x 4; pw 1 x 64
        // and a blank; ve 16.
        EXPECT_EQ(outputs.at("b").eventCount, 17);
        EXPECT_EQ(outputs.at("cfi").eventCount, 12);
        EXPECT_EQ(outputs.at("pw").eventCount, 65);
        EXPECT_EQ(outputs.at("ve").eventCount, 16);
        // 127 records in all. "b" counts twice here because it is walked twice, though its output
        // describes one pass of 17 events.
        const std::size_t events = 17 * 2 + 12 + 65 + 16;
        // An even division, together with the next check, shows that the records have the size the
        // layout gives for this probe.
        EXPECT_EQ(table.size() % events, 0u);
        EXPECT_EQ(table.size() / events, 4u * eventLayout(probe.capabilities).recordWords);
        const auto beamformers = probe.capabilities.nbeamformers;
        // 16 lines and not 17 per beamformer, since the blank event adds none. The number of
        // beamformers differs between probes, so it is taken from the probe.
        EXPECT_EQ(outputs.at("b").info.size.numberOfLines, 16u * beamformers);
        EXPECT_EQ(outputs.at("b").info.lines.size(), 16u * beamformers);
        EXPECT_TRUE(outputs.at("pw").duplex && outputs.at("pw").duplex->enabled);
        EXPECT_EQ(outputs.at("pw").info.size.numberOfLines, 64u * beamformers);
        EXPECT_TRUE(outputs.at("ve").vibro);
        EXPECT_EQ(outputs.at("cfi").prf.value_or(0.0), 4.0);
        EXPECT_EQ(outputs.count("m"), 0u); // disabled
    }
}

/// Every sequence's repeats written out as plain stored events: the walk plays the same
/// events, but none of them replays another.
sequence::Sequences writtenOut(sequence::Sequences sequences) {
    // The parameter is a copy, so the caller's sequences keep their repeats.
    for (auto& [name, seq] : sequences.seq) {
        // Gathered in a vector of their own, because the iterator still reads the stored events
        // during the walk.
        std::vector<sequence::EventInfo> events;
        for (auto it = EventIterator::begin(seq); it != EventIterator::end(seq); ++it) {
            events.push_back(*it);
        }
        seq.events = events;
        // Without this the repeats would be applied a second time, to events that already contain
        // their replays.
        seq.repeat.clear();
    }
    return sequences;
}

// Guards the writing of replayed events: however a replay's record is produced, it must equal,
// word for word, the record of the same event stored on its own.
TEST(SequenceTest, RepeatedEventsGiveTheRecordsOfTheSameEventsWrittenOut) {
    const auto indices = [](const auto& section) {
        CurveIndices map;
        for (const auto& [name, value] : section) {
            map.emplace(name, static_cast<std::int32_t>(map.size()));
        }
        return map;
    };
    const sequence::Script script = loadScript("script-full.yml");
    const sequence::Sequences authored = loadSequences("sequences-full.yml");
    for (const Probe& probe : {v2Curved192(), v1Curved(), v1Linear()}) {
        Sequence repeated;
        Sequence plain;
        const auto build = [&](Sequence& table, const sequence::Sequences& sequences) {
            return table.build(script.imaging, sequences.seq, sequences.tx, sequences.rx,
                               script.lgc, script.tgcmax, indices(script.apod), script.setup.vsound,
                               indices(script.tgc), indices(script.dtgc), probe);
        };
        const auto outputs = build(repeated, authored);
        // Compares the descriptions as well as the words, so counts, durations and line lists must
        // also come out the same.
        EXPECT_EQ(outputs, build(plain, writtenOut(authored)));
        EXPECT_EQ(repeated.entries(), plain.entries());
    }

    // Replays in place and moved, of groups mixing a first event, sync, blank, several
    // mappings and lateral gain, in a sequence walked twice.
    SequenceInputs in;
    in.imaging = {{"a", "x", true}, {"a", "y", true}};
    in.lgc["l"] = {{0.0, -10.0}, {6.0, 10.0}};
    sequence::SequenceInfo& a = in.seq("a");
    a.lgc = "l";
    a.events = {SequenceInputs::event(40), SequenceInputs::event(50), SequenceInputs::event(60),
                SequenceInputs::event(70)};
    a.events[0].sync = true;
    a.events[1].blank = true;
    // Two mappings with different offsets and angles, so beamformers of one event get different
    // lines and lateral gains.
    a.events[2].rx = {{0.5, 1.0, "r"}, {-0.5, -1.0, "r"}};
    a.events[3].angle = 3.0;
    // Events 0 to 2 play four times unchanged. Event 3 then plays three times, at elements 70,
    // 70.5 and 71 with angles 3, 1 and -1. Only the first play of event 0 in each walk may carry
    // the first-event flag, so its replays cannot be plain copies.
    a.repeat = {{3, 4, 0.0, 0.0}, {1, 3, 0.5, -2.0}};
    Sequence repeated;
    Sequence plain;
    const auto outputs = in.build(repeated);
    SequenceInputs out = in;
    // Everything but the sequences stays equal, so a difference can only come from the repeats.
    out.sequences = writtenOut(in.sequences);
    EXPECT_EQ(outputs, out.build(plain));
    EXPECT_EQ(repeated.entries(), plain.entries());
    // 3 x 4 + 1 x 3 = 15, for one of the two walks.
    EXPECT_EQ(outputs.at("a").eventCount, 15);
}

} // namespace
} // namespace qov::table::test
