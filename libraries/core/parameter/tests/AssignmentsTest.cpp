/*
 * Exercises the link between notifiers and the parameters of a collection: creation, reports,
 * evaluation, release and error texts. A changed input only runs the collection's updater;
 * notifiers read and write when the test calls evaluate() on the set. TestNotifier logs the calls
 * it gets and the values it read, while Fixture counts the reports, so a test can tell the two
 * apart. A set does not keep its notifiers alive, so the tests hold the shared pointers
 * themselves. The fixture is declared first in each test and so outlives the sets built on its
 * collection.
 */
#include "core/parameter/Assignments.h"

#include "core/testsupport/ErrorOf.h"
#include "core/units/tests/Printers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::parameter {
namespace {

using test::errorOf;
using U = UnitType;

/// Reads its inputs on every evaluation; writes `value` to its outputs.
class TestNotifier : public Notifier {
public:
    TestNotifier(std::vector<std::string> in, std::vector<std::string> out = {})
        : names(std::move(in)), written(std::move(out)) {}

    // Keeps copies of both functions, so a test can call them directly, even after this notifier
    // or its set is gone.
    void bind(const ValueReader& input, const ValueWriter& output) override {
        reader = input;
        writer = output;
        calls.push_back("bind");
    }
    void update(const ValueReader& output, bool initial) override {
        outputReader = output;
        calls.push_back(initial ? "update true" : "update false");
    }
    std::vector<std::string> inputs() const override { return names; }
    std::vector<std::string> outputs() const override { return written; }
    // Logs before it reads or writes, so the call is on record even if a write throws. `seen` is
    // cleared first and holds the latest evaluation only, in the order of `names`.
    void evaluate() override {
        calls.push_back("evaluate");
        seen.clear();
        for (const auto& name : names) {
            seen.push_back(reader(name));
        }
        for (const auto& name : written) {
            writer(name, value, ChangingUnits::Disallow);
        }
    }

    std::vector<std::string> names;
    std::vector<std::string> written;
    ValueVariant value = Quantity(1, U::mm);
    ValueReader reader;
    ValueReader outputReader;
    ValueWriter writer;
    std::vector<std::string> calls;
    std::vector<OptionalValue> seen;
};

/// A collection whose updater counts the reports per assignments object.
struct Fixture {
    // The updater captures `this`, so a fixture must stay where it was built. The pointer it
    // receives must still be alive at the time of the report.
    Collection collection{[this](std::weak_ptr<Assignments> reported) {
        EXPECT_FALSE(reported.expired());
        ++reports;
    }};
    int reports = 0;
};

TEST(Assignments, CreateBindsUpdatesAndEvaluatesInOrder) {
    Fixture f;
    std::vector<std::string> announced;
    f.collection.added.connect(
        [&](const std::shared_ptr<Parameter>& p) { announced.push_back(p->id()); });
    auto first = std::make_shared<TestNotifier>(std::vector<std::string>{"depth", "gain"});
    auto second = std::make_shared<TestNotifier>(std::vector<std::string>{"gain"},
                                                 std::vector<std::string>{"out"});
    const auto assignments = Assignments::create(f.collection, {first, second}, {});
    // "gain" is named by both notifiers but made and announced once. Inputs and outputs come in
    // the order of the notifiers that name them.
    EXPECT_EQ(announced, (std::vector<std::string>{"depth", "gain", "out"}));
    EXPECT_EQ(first->calls, (std::vector<std::string>{"bind", "update true", "evaluate"}));
    EXPECT_EQ(second->calls, (std::vector<std::string>{"bind", "update true", "evaluate"}));
    EXPECT_EQ(first->seen, (std::vector<OptionalValue>{{}, {}})) << "no values yet";
    EXPECT_EQ(f.collection.find("out")->asQuantity(), Quantity(1, U::mm));
    EXPECT_EQ(f.reports, 0) << "out is no input";

    // Two notifiers read "gain": one report per change, and none for an equal value.
    f.collection.parameter("gain")->setValue(2.0);
    // Repeats the value on purpose: the count below stays at one because an equal value is no
    // change.
    f.collection.parameter("gain")->setValue(2.0);
    EXPECT_EQ(f.reports, 1);
    EXPECT_EQ(first->calls.size(), 3u) << "reports never evaluate";
    assignments->evaluate();
    // Index 1 is "gain", following the order of the input names; the plain 2.0 set above reads
    // back as a unitless quantity.
    EXPECT_EQ(first->seen[1], OptionalValue(Quantity(2)));

    // The readers serve only their own side.
    EXPECT_EQ(first->reader("out"), OptionalValue());
    EXPECT_EQ(first->outputReader("out"), OptionalValue(Quantity(1, U::mm)));
    EXPECT_EQ(first->outputReader("gain"), OptionalValue());
}

TEST(Assignments, WritingAnInputReportsWithoutEvaluating) {
    Fixture f;
    // The same name is input and output, so evaluating the notifier changes something it listens
    // to. Were a report to evaluate, this would run in a circle.
    auto loop = std::make_shared<TestNotifier>(std::vector<std::string>{"x"},
                                               std::vector<std::string>{"x"});
    const auto assignments = Assignments::create(f.collection, {loop}, {});
    // The first evaluation, inside create(), replaces the empty value of "x" with 1 mm, which
    // counts as a change.
    EXPECT_EQ(f.reports, 1);
    assignments->evaluate();
    EXPECT_EQ(f.reports, 1) << "an equal value wakes nobody";
    loop->value = Quantity(2, U::mm);
    assignments->evaluate();
    EXPECT_EQ(f.reports, 2);
    // One bind, one update and three evaluations: the one at creation and the two requested here.
    // The two reports added none.
    EXPECT_EQ(loop->calls.size(), 5u);
}

TEST(Assignments, RangeNotifiers) {
    Fixture f;
    std::vector<Range> received;
    auto watcher = std::make_shared<RangeNotifier>(
        RangeNotifier{"prf", [&](const Range& range) { received.push_back(range); }});
    const auto assignments = Assignments::create(f.collection, {}, {watcher});
    assignments->evaluate();
    // The parameter exists but has no units yet, so neither creation nor evaluate() calls the
    // watcher.
    EXPECT_TRUE(received.empty()) << "no units, no range";

    const Info definition{"prf", "PRF", U::kHz, 1.0, 5.0, {}};
    // New range information is reported like a changed value, and the watcher likewise hears of it
    // at the next evaluate().
    f.collection.parameter("prf")->setInfo(&definition);
    EXPECT_EQ(f.reports, 1);
    EXPECT_TRUE(received.empty());
    assignments->evaluate();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (Range{1.0, 5.0, {}, U::kHz}));

    // A new set gives the known range at construction and in its first evaluation.
    const auto another = Assignments::create(f.collection, {}, {watcher});
    // One call from before plus two from the new set. Both sets now refer to the same watcher.
    EXPECT_EQ(received.size(), 3u);

    // Drops the last owner. Had the set held a shared pointer, the next evaluate() would add a
    // fourth call.
    watcher.reset();
    assignments->evaluate();
    EXPECT_EQ(received.size(), 3u);
}

TEST(Assignments, ReleasedNotifiersAndSetsDropOut) {
    Fixture f;
    auto kept = std::make_shared<TestNotifier>(std::vector<std::string>{"a"});
    auto released = std::make_shared<TestNotifier>(std::vector<std::string>{"b"},
                                                   std::vector<std::string>{"c"});
    auto assignments = Assignments::create(f.collection, {kept, released}, {});
    // Copied out before the notifier is released, because they are used further down without it.
    const ValueReader reader = released->reader;
    const ValueWriter writer = released->writer;
    released.reset();
    assignments->evaluate();
    assignments->initialize(false);
    // The last entry comes from initialize(false), which updates the notifier but does not
    // evaluate it; a producer has to do that itself in update().
    EXPECT_EQ(kept->calls, (std::vector<std::string>{"bind", "update true", "evaluate", "evaluate",
                                                     "update false"}));

    // A load re-initialises the live sets with its flag.
    auto other = Assignments::create(f.collection, {kept}, {});
    other.reset();
    f.collection.load({}, {}, false);
    EXPECT_EQ(kept->calls.back(), "update false");
    // Five calls so far, three from creating `other`, and one from the load. `other` was destroyed
    // before the load, so it adds no tenth.
    EXPECT_EQ(kept->calls.size(), 9u) << "once more for the live set only";

    // Functions handed out outlive their set harmlessly.
    f.collection.parameter("b")->setValue(1.0);
    EXPECT_EQ(reader("b"), OptionalValue(Quantity(1)));
    const auto c = f.collection.find("c");
    std::weak_ptr<Assignments> weak = assignments;
    assignments.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(reader("b"), OptionalValue());
    writer("c", Quantity(7), ChangingUnits::Disallow);
    // The load emptied "c", which `released` had set to 1 mm at creation, so a write of 7 that got
    // through would be visible here.
    EXPECT_TRUE(c->isEmpty());
    f.collection.parameter("b")->setValue(2.0);
    // The one report is from setting "b" to 1 while the set was alive; setting it to 2 afterwards
    // adds none.
    EXPECT_EQ(f.reports, 1) << "a destroyed set reports nothing";
}

TEST(Assignments, Errors) {
    Fixture f;
    auto notifier = std::make_shared<TestNotifier>(std::vector<std::string>{"a"},
                                                   std::vector<std::string>{"b"});
    const auto assignments = Assignments::create(f.collection, {notifier}, {});
    // "a" exists in the set, but as an input, so it cannot be written through the output side.
    EXPECT_EQ(errorOf([&] { assignments->setOutput("a", true, ChangingUnits::Disallow); }),
              "Error: could not find output parameter 'a'");
    EXPECT_EQ(errorOf([&] { notifier->writer("a", true, ChangingUnits::Disallow); }),
              "Error: could not find output parameter 'a'");
    // "b" holds the 1 mm written at creation, and a stored quantity cannot be replaced by a
    // boolean.
    EXPECT_EQ(errorOf([&] { notifier->writer("b", true, ChangingUnits::Disallow); }),
              "Attempt to change parameter 'b' to type boolean when stored type is quantity");

    auto stranger = std::make_shared<TestNotifier>(std::vector<std::string>{"q"});
    // addListeners() looks names up among the parameters the set already has and, unlike create(),
    // makes none. Hence "q" is not found here.
    EXPECT_EQ(errorOf([&] { assignments->addListeners({stranger}); }),
              "Notifier error: could not find input parameter 'q'");
    auto writerOfA =
        std::make_shared<TestNotifier>(std::vector<std::string>{}, std::vector<std::string>{"a"});
    // The lookup is separate for each side: "a" is known to the set as an input but not as an
    // output.
    EXPECT_EQ(errorOf([&] { assignments->addListeners({writerOfA}); }),
              "Notifier error: could not find output parameter 'a'");

    // The constructor also expects the parameters to exist in the collection; create() is the way
    // that makes them.
    EXPECT_EQ(
        errorOf([&] { Assignments(f.collection.updater, f.collection, {"nowhere"}, {}, {}); }),
        "Error: could not find input/output parameter 'nowhere'");
    auto watcher = std::make_shared<RangeNotifier>(RangeNotifier{"nowhere", {}});
    EXPECT_EQ(errorOf([&] { Assignments(f.collection.updater, f.collection, {}, {watcher}, {}); }),
              "Error: could not find input range parameter 'nowhere'");

    // Reporting needs a shared owner.
    Assignments loose(f.collection.updater, f.collection, {"a"}, {}, {});
    // `loose` lives on the stack without a shared owner, so it can be constructed, but no weak
    // pointer to it can be made for the updater. The exception leaves through setValue().
    EXPECT_THROW(f.collection.parameter("a")->setValue(1.0), std::bad_weak_ptr);
}

} // namespace
} // namespace qov::parameter
