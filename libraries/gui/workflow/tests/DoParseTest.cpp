// Background parsing with a scripted parser: what each selection submits, how results come
// back through the event loop by index, and which outcomes a later load, a clear, a stream
// change or the coordinator's end make stale.

#include "gui/workflow/DoParse.h"

#include "FakeParser.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/application/Catalogue.h"
#include "gui/application/PresetTexts.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qov::workflow {
namespace {

using test::FakeParser;
using test::processUntil;

/// What one signal carried.
struct Event {
    std::string what;
    std::size_t index;
    // The record addresses only identify what a signal carried: they are compared with each other
    // or looked up in the fake's State. They keep nothing alive, so never dereference them.
    const void* script;
    const void* sequences; ///< or the blocks
    // Null, like params, for the two updated signals, which carry neither.
    const void* probe;
    const void* params;
};

std::string text(const QByteArray& bytes) {
    return bytes.toStdString();
}

class DoParseTest : public ::testing::Test {
protected:
    void SetUp() override {
        resources::initialise();
        // The state must exist before makeParse runs, because the parser built there takes its
        // share of it.
        state = std::make_shared<FakeParser::State>();
        sample = application::find("sample");
        c3Streams = std::make_shared<const std::vector<application::Stream>>(
            application::streamsFor(sample, "C3"));
        parse = makeParse();
    }

    // Builds a coordinator over the fake parser and turns its four signals into entries of events.
    // The handlers capture the fixture itself, so the coordinator must go before events does.
    std::unique_ptr<DoParse> makeParse() {
        auto made = std::make_unique<DoParse>(queue, std::make_unique<FakeParser>(state));
        DoParse* p = made.get();
        QObject::connect(
            p, &DoParse::newSequences,
            [this](std::size_t i, ScriptPrdPtr s, SequencesPrdPtr q, ProbePtr pr, VariablesPtr v) {
                events.push_back({"newSequences", i, s.get(), q.get(), pr.get(), v.get()});
            });
        QObject::connect(
            p, &DoParse::newBlocks,
            [this](std::size_t i, ScriptPrdPtr s, BlocksPrdPtr b, ProbePtr pr, VariablesPtr v) {
                events.push_back({"newBlocks", i, s.get(), b.get(), pr.get(), v.get()});
            });
        QObject::connect(p, &DoParse::updatedSequences,
                         [this](std::size_t i, ScriptPrdPtr s, SequencesPrdPtr q) {
                             events.push_back({"updatedSequences", i, s.get(), q.get(), {}, {}});
                         });
        QObject::connect(p, &DoParse::updatedBlocks,
                         [this](std::size_t i, ScriptPrdPtr s, BlocksPrdPtr b) {
                             events.push_back({"updatedBlocks", i, s.get(), b.get(), {}, {}});
                         });
        return made;
    }

    ControlPtr control(std::size_t which) const {
        // Each call copies the control, so loading control(0) twice passes two distinct objects
        // with equal content.
        return std::make_shared<const application::Control>(sample.control.at(which));
    }

    /// "what index" of every event so far, sorted: arrival order is free.
    std::vector<std::string> names() const {
        std::vector<std::string> result;
        for (const Event& e : events) {
            result.push_back(e.what + " " + std::to_string(e.index));
        }
        std::sort(result.begin(), result.end());
        return result;
    }

    // Succeeds as soon as count events are there, so surplus ones go unnoticed. Tests that need
    // the exact set drain the event loop afterwards and then compare names. A count of 0 holds at
    // once.
    bool waitFor(std::size_t count) {
        return processUntil([&] { return events.size() >= count; });
    }

    // Answers held requests in the given order. The empty error lets each request end as scripted
    // when it was submitted: with its failure if it has one, otherwise with a record. Outcomes
    // come back through the event loop, hence the drain before the caller looks at events.
    void answer(std::vector<FakeParser::Request> requests) {
        for (const auto& r : requests) {
            r.answer("");
        }
        test::drainEvents();
    }

    // Declared before queue, whose initialiser takes its address.
    QObject target;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    std::shared_ptr<FakeParser::State> state;
    Application sample;
    StreamsPtr c3Streams;
    std::vector<Event> events;
    // Declared last and so destroyed first, while events, the state and the queue are still there.
    std::unique_ptr<DoParse> parse;
};

TEST_F(DoParseTest, EverySelectionIsAnnouncedByIndexInItsForm) {
    // Only selection 1 gets a blocks entry, so a single load has to announce both forms: 0 and 2
    // as sequences, 1 as blocks.
    application::Control mixed = sample.control.at(0);
    mixed.scripts[1].sequences = {"blocks/linear"};
    parse->loaded(std::make_shared<const application::Control>(mixed), c3Streams, "C3");
    // The fake has already answered every job inside the call, so this holds only because outcomes
    // are queued for the event loop.
    EXPECT_TRUE(events.empty()) << "results never arrive inside loaded";
    ASSERT_TRUE(waitFor(3));
    test::drainEvents();
    EXPECT_EQ(names(),
              (std::vector<std::string>{"newBlocks 1", "newSequences 0", "newSequences 2"}));

    // Four jobs per selection, in submission order script, parameters, probe, sequences.
    const auto requests = state->take();
    // Three selections with four jobs each.
    ASSERT_EQ(requests.size(), 12u);
    const ParserSection kinds[] = {ParserSection::script, ParserSection::parameters,
                                   ParserSection::probe,  ParserSection::sequences,
                                   ParserSection::script, ParserSection::parameters,
                                   ParserSection::probe,  ParserSection::blocks};
    // The first eight cover both forms: requests 0 to 3 belong to selection 0 and end with
    // sequences, 4 to 7 belong to selection 1 and end with blocks.
    for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_EQ(requests[k].kind, kinds[k]) << k;
    }
    const QDir root(":");
    const auto& first = mixed.scripts[0];
    QList<QByteArray> params = application::loadParametersTexts(root, first) +
                               application::loadStreamParametersTexts(root, *c3Streams);
    std::vector<std::string> expected;
    for (const QByteArray& t : params) {
        expected.push_back(text(t));
    }
    EXPECT_EQ(requests[1].texts, expected) << "own parameters, then every stream's";
    const auto probe = application::loadProbeTexts(root, "C3", boost::none);
    ASSERT_EQ(requests[2].texts.size(), 1u);
    EXPECT_EQ(requests[2].texts[0], text(probe[0]));
    // The records of a selection are the ones its own requests produced.
    const auto e0 =
        std::find_if(events.begin(), events.end(), [](const Event& e) { return e.index == 0; });
    // The fake files the texts under the address of the record it made from them, so equal lists
    // tie event 0 to requests 0 and 1. The event is looked up by index because it may not have
    // arrived first.
    EXPECT_EQ(state->texts(e0->script), requests[0].texts);
    EXPECT_EQ(state->texts(e0->params), requests[1].texts);
}

TEST_F(DoParseTest, EmptySequencesFailOnlyTheirSelection) {
    application::Control without = sample.control.at(0);
    // The fake answers an empty list with the merge error, so the sequences job of selection 0
    // fails while its other three jobs succeed.
    without.scripts[0].sequences.clear();
    const auto control = std::make_shared<const application::Control>(without);
    {
        test::LogRecords errors;
        parse->loaded(control, c3Streams, "C3");
        // Two, not three: selection 0 is never announced. The drain that follows would expose a
        // late third event.
        ASSERT_TRUE(waitFor(2));
        test::drainEvents();
        EXPECT_EQ(names(), (std::vector<std::string>{"newSequences 1", "newSequences 2"}));
        EXPECT_EQ(errors.texts(),
                  std::vector<std::string>{
                      "Parsing failed in sequences: Cannot parse and merge YAML from empty list"});
    }
    // An active stream's sequences fill the empty list; they were set before the load.
    events.clear();
    parse->onStreamsActive({"cfi"});
    test::drainEvents();
    // The change parses the current load again. Its events are thrown away so that the three
    // awaited below can only come from the second load.
    events.clear();
    test::LogRecords errors;
    parse->loaded(control, c3Streams, "C3");
    ASSERT_TRUE(waitFor(3));
    EXPECT_TRUE(errors.texts().empty());
}

TEST_F(DoParseTest, FailedJobLogsItsKindAndSuppressesTheSelection) {
    // Failures are keyed by kind, so the script job of both selections in this control fails,
    // giving two log entries.
    state->failures[ParserSection::script] = "bad indentation";
    test::LogRecords errors;
    parse->loaded(control(1), c3Streams, "L7");
    // No event is going to arrive, so the log is what tells that the jobs are done.
    ASSERT_TRUE(processUntil([&] { return errors.texts().size() == 2; }));
    test::drainEvents();
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(errors.texts()[0], "Parsing failed in script: bad indentation");
}

TEST_F(DoParseTest, UnreadableFileThrowsAndLeavesNothingLoaded) {
    // Answers are held back so that the first load and the stream change are both still pending
    // when the later loads throw.
    state->answerAtOnce = false;
    parse->loaded(control(0), c3Streams, "C3");
    // Taking the requests also empties the list, so the count checked further down covers the
    // failing loads alone.
    const auto earlier = state->take();
    parse->onStreamsActive({"pw"});
    const auto changed = state->take();
    const auto error = [&] {
        try {
            parse->loaded(control(0), c3Streams, "X9");
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        // Reached only when loaded does not throw; this text then fails the prefix check below.
        return std::string("no error");
    }();
    // rfind with position 0 yields 0 only when the message starts with the prefix, which leaves
    // the path after it open.
    EXPECT_EQ(error.rfind("Failed to open script with ID 'X9' from path: ", 0), 0u) << error;
    // A selection's file fails the same way, even after other selections read theirs.
    application::Control missing = sample.control.at(0);
    // The last selection is the broken one. Selections 0 and 1 can be read, yet nothing may be
    // submitted for them, so all files have to be read before the first job goes out.
    missing.scripts[2].script.push_back("sample/none");
    EXPECT_THROW(
        try {
            parse->loaded(std::make_shared<const application::Control>(missing), c3Streams, "C3");
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(
                          "Failed to open script with ID 'sample/none' from path: ", 0),
                      0u);
            // Rethrown so that EXPECT_THROW still sees the exception after its message has been
            // checked.
            throw;
        },
        std::runtime_error);
    EXPECT_EQ(state->count(), 0u) << "nothing submitted";
    // A failing load also discards the load before it, while the list of active icons survives.
    EXPECT_TRUE(parse->ranges().empty());
    EXPECT_EQ(parse->activeIcons(), QStringList{"pw"});
    // The earlier load's outcomes are stale now.
    test::LogRecords errors;
    answer(earlier);
    answer(changed);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(errors.texts().empty());
}

TEST_F(DoParseTest, OutcomesOfASupersededLoadAreDropped) {
    state->answerAtOnce = false;
    // A second load, a clear, a null control: each makes what came before stale.
    const std::function<void()> supersede[] = {
        [&] { parse->loaded(control(1), c3Streams, "L7"); },
        [&] { parse->clear(); },
        [&] { parse->loaded(nullptr, c3Streams, "C3"); },
    };
    for (const auto& step : supersede) {
        events.clear();
        parse->loaded(control(0), c3Streams, "C3");
        // Taken before the step runs, so that later holds only what the step itself submitted.
        const auto earlier = state->take();
        step();
        const auto later = state->take();
        answer(earlier);
        EXPECT_TRUE(events.empty());
        answer(later);
        // Four requests make one event. Loading control 1 submits 8 for its two selections and
        // gives 2 events; clear and the null control submit none and give 0.
        EXPECT_EQ(events.size(), later.size() / 4);
        for (const Event& e : events) {
            // Control 0 announces sequences, so a blocks event can only stem from the superseding
            // load.
            EXPECT_EQ(e.what, "newBlocks");
        }
    }
}

TEST_F(DoParseTest, NullStreamsCountAsNone) {
    parse->onStreamsActive({"cfi"});
    parse->loaded(control(0), nullptr, "C3");
    ASSERT_TRUE(waitFor(3));
    const auto requests = state->take();
    // The icon cfi is active but has no stream to match, so the script job gets one text for each
    // of the selection's own entries and nothing more.
    EXPECT_EQ(requests[0].texts.size(), sample.control[0].scripts[0].script.size());
}

TEST_F(DoParseTest, AResultOvertakenByAStreamChangeCarriesTheChange) {
    state->answerAtOnce = false;
    parse->loaded(control(0), c3Streams, "C3");
    const auto load = state->take();
    parse->onStreamsActive({"cfi"});
    const auto change = state->take();
    // A change submits only script and sequences again: 2 jobs for each of 3 selections.
    ASSERT_EQ(change.size(), 6u);
    answer(change);
    // The updates are announced although the load they overtook has not been answered yet.
    ASSERT_EQ(names(), (std::vector<std::string>{"updatedSequences 0", "updatedSequences 1",
                                                 "updatedSequences 2"}));
    const std::vector<Event> updates = events;
    events.clear();
    answer(load);
    ASSERT_EQ(events.size(), 3u);
    for (const Event& e : events) {
        const Event& u = updates[e.index];
        // Guards the lookup by position: updates is in arrival order, which is taken here to match
        // the selection index.
        ASSERT_EQ(u.index, e.index);
        // Equal addresses mean that the load's own script and sequences records were replaced by
        // those of the change.
        EXPECT_EQ(e.script, u.script);
        EXPECT_EQ(e.sequences, u.sequences);
        // Probe and parameters are the load's own.
        EXPECT_FALSE(state->texts(e.probe).empty());
    }
    // A stream change answered after a later one is dropped.
    events.clear();
    parse->onStreamsActive({"pw"});
    const auto older = state->take();
    parse->onStreamsActive({"m"});
    const auto newer = state->take();
    answer(newer);
    // The older change is answered last, so a coordinator that simply kept the latest arrival
    // would announce six events here instead of three.
    answer(older);
    ASSERT_EQ(events.size(), 3u);
    for (const Event& e : events) {
        // Requests come in pairs, script before sequences, so selection 2 owns entries 4 and 5 of
        // newer.
        EXPECT_EQ(state->texts(e.script), newer[2 * e.index].texts);
        EXPECT_EQ(state->texts(e.sequences), newer[2 * e.index + 1].texts);
    }
}

TEST_F(DoParseTest, StreamChangesParseScriptAndSequencesAgain) {
    // A list given before any load is kept for it, and submits nothing.
    parse->onStreamsActive({"cfi"});
    EXPECT_EQ(state->count(), 0u);
    parse->loaded(control(1), c3Streams, "L7");
    ASSERT_TRUE(waitFor(2));
    auto requests = state->take();
    const QDir root(":");
    const auto cfiScript = application::loadStreamScriptTexts(
        root, *c3Streams, [](const application::Stream& s) { return s.icon == "cfi"; });
    // Texts of active streams follow the selection's own, so the last text is the stream's.
    EXPECT_EQ(requests[0].texts.back(), text(cfiScript.back()));

    // The steps build on each other: each list is compared with the one left by the step before,
    // and the first with the {"cfi"} set before the load.
    const struct {
        QStringList icons;
        std::size_t requests;
    } steps[] = {
        {{"cfi"}, 0},       // the same list
        {{"cfi", "pw"}, 4}, // two selections, script and blocks each
        {{"pw", "cfi"}, 4}, // another order is another list
        {{}, 4},            // back to the selections' own texts
        {{}, 0},
    };
    for (const auto& step : steps) {
        events.clear();
        parse->onStreamsActive(step.icons);
        requests = state->take();
        EXPECT_EQ(requests.size(), step.requests) << step.icons.join(',').toStdString();
        // Two jobs make one event, so 4 requests wait for 2. With 0 the wait ends at once, and no
        // event is expected.
        ASSERT_TRUE(waitFor(step.requests / 2));
        test::drainEvents();
        if (step.requests != 0) {
            EXPECT_EQ(names(), (std::vector<std::string>{"updatedBlocks 0", "updatedBlocks 1"}));
        }
    }
    // With no streams active the script is the selection's own.
    parse->onStreamsActive({"x"});
    requests = state->take();
    EXPECT_EQ(requests[0].texts.size(), sample.control[1].scripts[0].script.size());
}

TEST_F(DoParseTest, UnreadableStreamFileKeepsTheOldListAndIsTriedAgain) {
    application::Stream broken;
    broken.icon = "zz";
    broken.script = {"missing/stream"};
    // A copy, since the shared list is const. The load succeeds despite the missing file because
    // script files are read for active streams only, and zz is not active yet.
    auto streams = std::make_shared<std::vector<application::Stream>>(*c3Streams);
    streams->push_back(broken);
    parse->loaded(control(0), streams, "C3");
    ASSERT_TRUE(waitFor(3));
    state->take();
    // The second round passes the same list. Had the first failure stored it, the call would count
    // as unchanged and log nothing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        test::LogRecords errors;
        EXPECT_NO_THROW(parse->onStreamsActive({"zz"}));
        ASSERT_EQ(errors.texts().size(), 1u);
        EXPECT_EQ(errors.texts()[0].rfind("Failed to read stream files: Failed to open script with "
                                          "ID 'missing/stream' from path: ",
                                          0),
                  0u);
        // The list in force before the attempt was empty, and it stays so.
        EXPECT_TRUE(parse->activeIcons().isEmpty());
        EXPECT_EQ(state->count(), 0u);
    }
}

TEST_F(DoParseTest, NothingArrivesAfterDestruction) {
    state->answerAtOnce = false;
    // With one kind failing, the late answers include an error as well as records, so both a
    // signal and a log entry would show up if the outcomes were still handled.
    state->failures[ParserSection::probe] = "would be logged";
    parse->loaded(control(0), c3Streams, "C3");
    const auto pending = state->take();
    // The held requests own their promises, so they can still be answered after the coordinator is
    // gone.
    parse.reset();
    test::LogRecords errors;
    answer(pending);
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(errors.texts().empty());
}

TEST_F(DoParseTest, ControlWithoutSelectionsSubmitsNothing) {
    application::Control none = sample.control.at(0);
    none.scripts.clear();
    parse->loaded(std::make_shared<const application::Control>(none), c3Streams, "C3");
    // There is no event to wait for, so draining gives a stray one its chance to arrive.
    test::drainEvents();
    EXPECT_EQ(state->count(), 0u);
    EXPECT_TRUE(events.empty());
}

} // namespace
} // namespace qov::workflow
