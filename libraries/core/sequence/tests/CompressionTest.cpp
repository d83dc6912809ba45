/*
 * Checks compressRepeatingEvents, which stores one copy of a repeated group of events and adds an
 * instruction saying how often it is played and how far each copy moves. Small helpers build the
 * sequences, and a table of cases gives the expected stored events and instructions. Instructions
 * carry no start index: they consume the stored events from the front, so their order matters and
 * single events ahead of a run need an instruction too. Generated sequences are checked in two
 * ways, by expanding the result again and by comparing it with a slower second implementation.
 * Compression requires a sequence whose instruction list is still empty.
 */
#include "core/sequence/Compression.h"

#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

namespace qov::sequence {
namespace {

// The receive entry is the same for all events built here, so two of them differ only in transmit
// name and position until a test changes something else.
EventInfo event(const std::string& tx, double el, double angle = 0.0) {
    EventInfo e;
    e.tx = tx;
    e.el = el;
    e.angle = angle;
    e.rx = {{0.5, 0.0, "r"}};
    return e;
}

// `decim` and `output` get fixed values so that the comparison of the untouched fields has
// something to compare.
SequenceInfo sequenceOf(std::vector<EventInfo> events) {
    SequenceInfo s;
    s.decim = 1;
    s.output = OutputType::iq;
    s.events = std::move(events);
    return s;
}

/// Plays a compressed sequence back: each instruction's events `times` times, copy k moved by
/// k steps, then the events no instruction covers once each.
std::vector<EventInfo> playBack(const SequenceInfo& s) {
    std::vector<EventInfo> played;
    // Index of the first stored event that no instruction has consumed so far.
    std::size_t next = 0;
    for (const EventRepeat& r : s.repeat) {
        for (std::uint32_t k = 0; k < r.times; ++k) {
            // `at` throws if an instruction claims more events than are stored, so a bad count
            // fails the test instead of reading past the end.
            for (std::size_t i = next; i < next + r.count; ++i) {
                EventInfo e = s.events.at(i);
                // The offset applies to the whole group and is multiplied by k, not summed up. For
                // {2, 4, 1, 0} on b and b2 at 0 the elements played are 0, 0, 1, 1, 2, 2, 3, 3.
                e.el += k * r.elementOffset;
                e.angle += k * r.angleOffset;
                played.push_back(e);
            }
        }
        // Moves on by `count` and not by `count * times`, because only one copy of the group is
        // stored.
        next += r.count;
    }
    played.insert(played.end(), s.events.begin() + static_cast<std::ptrdiff_t>(next),
                  s.events.end());
    return played;
}

TEST(CompressionTest, EventsAreAlikeWhenOnlyTheirPositionDiffers) {
    const EventInfo base = event("b", 3.0, 10.0);
    EXPECT_TRUE(equalExceptPosition(base, event("b", 40.0, -20.0)));

    using Change = void (*)(EventInfo&);
    // Each entry changes one property apart from the position. The receive offset moves by only
    // 1e-12 and must still count, so the 1e-6 tolerance for steps does not extend to it. Setting
    // `lineDuration` to 0 also counts, which makes an explicit zero different from the default.
    const Change changes[] = {
        [](EventInfo& e) { e.rxApertureOffset = 1; },
        [](EventInfo& e) { e.txApertureOffset = -1; },
        [](EventInfo& e) { e.tx = "b2"; },
        [](EventInfo& e) { e.rx[0].rx = "r2"; },
        [](EventInfo& e) { e.rx[0].elOffset += 1e-12; },
        [](EventInfo& e) { e.rx[0].angleOffset = 1.0; },
        [](EventInfo& e) { e.rx.push_back(e.rx[0]); },
        [](EventInfo& e) { e.rx.clear(); },
        [](EventInfo& e) { e.tgc = "t"; },
        [](EventInfo& e) { e.decimLPFID = 1; },
        [](EventInfo& e) { e.lineDuration = 0; },
        [](EventInfo& e) { e.sync = true; },
        [](EventInfo& e) { e.sldma = true; },
        [](EventInfo& e) { e.blank = true; },
        [](EventInfo& e) { e.cw = true; },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        EventInfo other = base;
        changes[i](other);
        // Both directions are tested because the comparison has to be symmetric.
        EXPECT_FALSE(equalExceptPosition(base, other)) << "change " << i;
        EXPECT_FALSE(equalExceptPosition(other, base)) << "change " << i;
    }
    EventInfo timed = base;
    timed.lineDuration = 5;
    EventInfo timedToo = event("b", 0.0);
    timedToo.lineDuration = 5;
    // Equal line durations set on both sides do not stand in the way; only element and angle
    // differ here.
    EXPECT_TRUE(equalExceptPosition(timed, timedToo));
}

struct Case {
    const char* name;
    std::vector<EventInfo> events;
    // Stored events must equal the originals at these indices, so the kept copy is the first one
    // with its position unchanged.
    std::vector<std::size_t> kept; ///< indices into `events` of the stored events
    // Entries read count, times, element step, angle step.
    std::vector<EventRepeat> repeat;
};

std::vector<EventInfo> alike(std::vector<double> positions) {
    std::vector<EventInfo> events;
    for (double el : positions) {
        events.push_back(event("b", el));
    }
    return events;
}

std::vector<Case> cases() {
    // The next double above 1e-6. Together with 1e-6 itself it pins the tolerance as inclusive.
    const double justAbove = std::nextafter(1e-6, 1.0);
    std::vector<Case> list;
    // The pair b, b2 occurs four times at a step of one element, giving {2, 4, 1, 0}. "e0" before
    // it needs {1, 1, 0, 0} so that the pair is found at the right stored index; "e9" after it
    // needs none, as uncovered events are played once at the end.
    list.push_back({"worked example",
                    {event("e0", 7), event("b", 0), event("b2", 0), event("b", 1), event("b2", 1),
                     event("b", 2), event("b2", 2), event("b", 3), event("b2", 3), event("e9", 7)},
                    {0, 1, 2, 9},
                    {{1, 1, 0, 0}, {2, 4, 1, 0}}});
    list.push_back({"three at a step of two", alike({0, 2, 4}), {0}, {{1, 3, 2, 0}}});
    // A run has to cover more than two events: 1 * 2 = 2 is not enough, 1 * 3 is.
    list.push_back({"two alike are not enough", alike({0, 2}), {0, 1}, {}});
    // The step is 1 up to element 2, then 4 - 2 = 2 ends the run. The remaining 4 and 6 are only
    // two events and stay as they are.
    list.push_back(
        {"a step change ends the run", alike({0, 1, 2, 4, 6}), {0, 3, 4}, {{1, 3, 1, 0}}});
    list.push_back({"receive names differ",
                    {event("b", 0), event("b", 1), event("b", 2), event("b", 3)},
                    {0, 1, 2, 3},
                    {}});
    // Edits the case just added through `list.back()`, so this has to run before the next
    // push_back.
    for (std::size_t i = 0; i < 4; ++i) {
        list.back().events[i].rx[0].rx = "r" + std::to_string(i);
    }
    // The step comes from the first two events and is 0. The third is 1e-6 away, still within
    // tolerance, and the stored step stays 0.
    list.push_back({"step off by 1e-6", alike({0, 0, 1e-6}), {0}, {{1, 3, 0, 0}}});
    list.push_back({"step off by just above 1e-6", alike({0, 0, justAbove}), {0, 1, 2}, {}});
    list.push_back({"angle step off by 1e-6",
                    {event("b", 5, 0), event("b", 5, 0), event("b", 5, 1e-6)},
                    {0},
                    {{1, 3, 0, 0}}});
    list.push_back({"angle step",
                    {event("b", 5, 10), event("b", 5, 5), event("b", 5, 0), event("b", 5, -5)},
                    {0},
                    {{1, 4, 0, -5}}});
    // At length three the leading "a" matches, but "x" does not match "b", so the whole copy is
    // rejected.
    list.push_back(
        {"second copy of a group of three fails",
         {event("a", 0), event("b", 0), event("c", 0), event("a", 1), event("x", 1), event("y", 1)},
         {0, 1, 2, 3, 4, 5},
         {}});
    list.push_back({"group of four behind a different event",
                    {event("z", 9), event("a", 0), event("b", 0), event("c", 0), event("d", 0),
                     event("a", 2.5), event("b", 2.5), event("c", 2.5), event("d", 2.5)},
                    {0, 1, 2, 3, 4},
                    {{1, 1, 0, 0}, {4, 2, 2.5, 0}}});
    // Five events hold two full pairs; the fifth matches the start of a third pair but is left
    // over and stays uncovered.
    list.push_back({"a pattern counted up to the end of the list",
                    {event("b", 0), event("b2", 0), event("b", 1), event("b2", 1), event("b", 2)},
                    {0, 1, 4},
                    {{2, 2, 1, 0}}});
    // A group of five would fit twice, but length one is tried first and takes the four b's. The c
    // between the runs gets its own single instruction, the last c none.
    list.push_back({"the shortest length wins",
                    {event("b", 0), event("b", 0), event("b", 0), event("b", 0), event("c", 0),
                     event("b", 0), event("b", 0), event("b", 0), event("b", 0), event("c", 0)},
                    {0, 4, 5, 9},
                    {{1, 4, 0, 0}, {1, 1, 0, 0}, {1, 4, 0, 0}}});
    // The jump from 2 to 10 breaks the step of 1 and starts a new run at once. With no event in
    // between, no single instruction is inserted.
    list.push_back({"runs back to back",
                    {event("b", 0), event("b", 1), event("b", 2), event("b", 10), event("b", 12),
                     event("b", 14), event("c", 0), event("c", 0), event("c", 0)},
                    {0, 3, 6},
                    {{1, 3, 1, 0}, {1, 3, 2, 0}, {1, 3, 0, 0}}});
    list.push_back({"no events", {}, {}, {}});
    list.push_back({"one event", alike({3}), {0}, {}});
    return list;
}

TEST(CompressionTest, CompressesRunsAsTheCaseTableSays) {
    for (const Case& c : cases()) {
        SequenceInfo s = sequenceOf(c.events);
        compressRepeatingEvents(s);
        std::vector<EventInfo> kept;
        for (std::size_t i : c.kept) {
            kept.push_back(c.events[i]);
        }
        EXPECT_EQ(s.events, kept) << c.name;
        EXPECT_EQ(s.repeat, c.repeat) << c.name;
        EXPECT_EQ(playBack(s).size(), c.events.size()) << c.name;
        // Everything but the two lists is left alone.
        SequenceInfo rest = s;
        rest.events = c.events;
        rest.repeat.clear();
        EXPECT_EQ(rest, sequenceOf(c.events)) << c.name;
    }
}

TEST(CompressionTest, ASequenceWithInstructionsFailsUnchanged) {
    SequenceInfo s = sequenceOf(alike(std::vector<double>(48, 1.0)));
    s.repeat = {{1, 48, 0, 0}};
    const SequenceInfo before = s;
    // The count in the message is the number of stored events, not the number after playing back.
    EXPECT_EQ(test::errorOf([&] { compressRepeatingEvents(s); }),
              "The sequence with 48 events already contains instructions for repeating events");
    EXPECT_EQ(s, before);

    // The instruction list alone decides: even without events a leftover instruction is an error.
    SequenceInfo empty = sequenceOf({});
    empty.repeat = {EventRepeat{1, 3, 2.0, 0.0}};
    EXPECT_EQ(test::errorOf([&] { compressRepeatingEvents(empty); }),
              "The sequence with 0 events already contains instructions for repeating events");
}

TEST(CompressionTest, SequencesAreCompressedInNameOrderUpToAFailure) {
    Sequences all;
    // Inserted out of name order on purpose of the check: "a" is handled first, "b" fails, and "c"
    // is never reached.
    all.seq["c"] = sequenceOf(alike({0, 1, 2}));
    all.seq["a"] = sequenceOf(alike({0, 2, 4}));
    all.seq["b"] = sequenceOf(alike({0, 0, 0, 0}));
    all.seq["b"].repeat = {{4, 1, 0, 0}};
    const Sequences before = all;

    EXPECT_EQ(test::errorOf([&] { compressRepeatingEvents(all); }),
              "The sequence with 4 events already contains instructions for repeating events");
    // There is no rollback. "a" stays compressed although the call as a whole failed.
    EXPECT_EQ(all.seq["a"].events, alike({0}));
    EXPECT_EQ(all.seq["a"].repeat, (std::vector<EventRepeat>{{1, 3, 2, 0}}));
    EXPECT_EQ(all.seq["b"], before.seq.at("b"));
    EXPECT_EQ(all.seq["c"], before.seq.at("c"));

    all.seq.erase("b");
    // "a" still has its instruction from the first call and would now fail itself. Its single
    // remaining event gives no new instruction.
    all.seq["a"].repeat.clear();
    compressRepeatingEvents(all);
    EXPECT_EQ(all.seq["a"].repeat, (std::vector<EventRepeat>{}));
    EXPECT_EQ(all.seq["c"].repeat, (std::vector<EventRepeat>{{1, 3, 1, 0}}));
}

/// The compression as first described: erase the copies of each accepted run from the
/// middle of the list. Slow, but a literal reference for the compacting version.
void compressByErasing(SequenceInfo& s) {
    auto& e = s.events;
    // Stored events before `covered` belong to an instruction; those from `covered` up to `c` were
    // passed over and wait for a single-play instruction.
    std::size_t covered = 0;
    std::size_t c = 0;
    while (c < e.size()) {
        const std::size_t n = e.size();
        std::size_t accepted = 0;
        std::size_t copies = 0;
        double de = 0;
        double da = 0;
        // Lengths are tried from 1 to 6 and the first accepted one ends the search, even if a
        // longer one would cover more.
        for (std::size_t j = 1; j <= 6 && !accepted; ++j) {
            // Two full copies must fit, which also keeps `e[c + j]` inside the list.
            if (2 * j > n - c || !equalExceptPosition(e[c + j], e[c])) {
                continue;
            }
            // The first events of the first two copies fix the step for the whole run.
            de = e[c + j].el - e[c].el;
            da = e[c + j].angle - e[c].angle;
            copies = 0;
            // The integer division ignores an incomplete last copy: five events at length two give
            // only k = 1.
            for (std::size_t k = 1; k < (n - c) / j; ++k) {
                bool ok = true;
                for (std::size_t l = 0; l < j; ++l) {
                    const EventInfo& now = e[c + k * j + l];
                    // Each copy is compared with the one before it, not with the first, so small
                    // deviations can add up along a run.
                    const EventInfo& before = e[c + (k - 1) * j + l];
                    ok = ok && equalExceptPosition(now, before) &&
                         std::fabs(now.el - before.el - de) <= 1e-6 &&
                         std::fabs(now.angle - before.angle - da) <= 1e-6;
                }
                if (!ok) {
                    break;
                }
                // Counts the first copy too. If already the second copy fails, this stays 0 and
                // the length is rejected below.
                copies = k + 1;
            }
            if (j * copies > 2) {
                accepted = j;
            }
        }
        if (!accepted) {
            ++c;
            continue;
        }
        // Covers the events passed over since the last run, without which the next instruction
        // would apply to the wrong stored events.
        if (c > covered) {
            s.repeat.push_back({static_cast<std::uint32_t>(c - covered), 1, 0, 0});
        }
        s.repeat.push_back(
            {static_cast<std::uint32_t>(accepted), static_cast<std::uint32_t>(copies), de, da});
        // Keeps the first copy and removes the other `copies - 1`; the list shrinks, which is why
        // `n` is read anew in every round of the loop.
        const auto from = e.begin() + static_cast<std::ptrdiff_t>(c + accepted);
        e.erase(from, from + static_cast<std::ptrdiff_t>(accepted * (copies - 1)));
        c += accepted;
        covered = c;
    }
}

TEST(CompressionTest, GeneratedSequencesPlayBackTheirEventsAndNeverGrow) {
    // The fixed seed makes a failing round repeatable with the same standard library; the results
    // of the distribution may differ between libraries.
    std::mt19937 random(24);
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // 0.3 and 1/3 have no exact binary form, so positions computed from them carry rounding errors
    // that the tolerance has to absorb.
    const double steps[] = {0.0, 1.0, 0.5, -0.25, 0.3, 1.0 / 3.0};
    for (int round = 0; round < 300; ++round) {
        std::vector<EventInfo> events;
        const int segments = pick(0, 8);
        for (int segment = 0; segment < segments; ++segment) {
            // A few transmit names, so that groups sometimes resemble their neighbours.
            const int length = pick(1, 6);
            const int times = pick(1, 6);
            const double elStep = steps[pick(0, 5)];
            const double angleStep = steps[pick(0, 5)];
            const double el = pick(0, 64) * 0.5;
            const double angle = pick(-20, 20) * 0.5;
            std::vector<std::string> names;
            for (int i = 0; i < length; ++i) {
                names.push_back("t" + std::to_string(pick(0, 4)));
            }
            for (int k = 0; k < times; ++k) {
                for (int i = 0; i < length; ++i) {
                    events.push_back(event(names[i], el + k * elStep, angle + k * angleStep));
                }
            }
        }
        SequenceInfo s = sequenceOf(events);
        compressRepeatingEvents(s);
        ASSERT_LE(s.events.size(), events.size());

        SequenceInfo reference = sequenceOf(events);
        compressByErasing(reference);
        // Compares the steps exactly, without tolerance, so both versions must derive them from
        // the same two events.
        ASSERT_EQ(s, reference) << "round " << round;

        const std::vector<EventInfo> played = playBack(s);
        // Has to hold before the loops below index both lists with the same position.
        ASSERT_EQ(played.size(), events.size()) << "round " << round;
        std::size_t position = 0;
        for (const EventRepeat& r : s.repeat) {
            for (std::uint32_t k = 0; k < r.times; ++k) {
                for (std::uint32_t i = 0; i < r.count; ++i, ++position) {
                    // Each copy may miss the stored step by up to 1e-6, so copy k may be off by k
                    // * 1e-6, for example 5e-6 for the sixth; 1e-9 is added for rounding.
                    const double tolerance = k * 1e-6 + 1e-9;
                    ASSERT_TRUE(equalExceptPosition(played[position], events[position]));
                    ASSERT_NEAR(played[position].el, events[position].el, tolerance);
                    ASSERT_NEAR(played[position].angle, events[position].angle, tolerance);
                }
            }
        }
        // Events without an instruction must come back unchanged, so here equality is exact.
        for (; position < events.size(); ++position) {
            ASSERT_EQ(played[position], events[position]);
        }
    }
}

} // namespace
} // namespace qov::sequence
