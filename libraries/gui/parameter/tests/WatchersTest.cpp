/*
 * Checks how Watchers binds callbacks to the parameters of whichever collection is linked.
 * Callbacks are registered first, and linking then calls them with the values already present.
 * CountingCollection merely counts update requests, so after linking a callback runs only when a
 * test evaluates the assignments itself.
 */
#include "gui/parameter/Watchers.h"
#include "core/parameter/Collection.h"
#include "gui/parameter/tests/Support.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace qov::parameter {
namespace {

using test::CountingCollection;

TEST(Watchers, FollowSingleValuesOfEachLinkedCollection) {
    Watchers watchers;
    std::vector<bool> flags;
    std::vector<double> rates;
    watchers.add("pwModeEnabled", [&](bool on) { flags.push_back(on); });
    watchers.addNotifier("pwPrf", [&](Quantity q) { rates.push_back(q.valueIn(UnitType::kHz)); });

    CountingCollection c;
    c["pwModeEnabled"]->setValue(true);
    c["pwPrf"]->setValue(Quantity(4000.0, UnitType::Hz));
    watchers.link(c.collection);
    EXPECT_TRUE(watchers.linked());
    EXPECT_EQ(flags, (std::vector<bool>{true}));
    // The rate was set as 4000 Hz and is read in kHz, hence 4.
    EXPECT_EQ(rates.back(), 4.0);

    watchers.link(nullptr);
    EXPECT_FALSE(watchers.linked());
    c["pwModeEnabled"]->setValue(false);
    EXPECT_EQ(flags.size(), 1u);
}

TEST(Watchers, AFailedLinkKeepsTheOldOne) {
    Watchers watchers;
    int calls = 0;
    watchers.addNotifier("pwPrf", [&](Quantity) { ++calls; });
    CountingCollection good;
    good["pwPrf"]->setValue(Quantity(1.0, UnitType::kHz));
    watchers.link(good.collection);

    CountingCollection bad;
    bad["pwPrf"]->setValue(std::string("fast")); // a text where a quantity belongs
    EXPECT_THROW(watchers.link(bad.collection), std::runtime_error);
    ASSERT_TRUE(watchers.linked());

    // Still bound to the good collection: its changes reach the callback.
    const int before = calls;
    good["pwPrf"]->setValue(Quantity(2.0, UnitType::kHz));
    // The write above only raises `reports`; this pass delivers the new value. Comparing with
    // `before` keeps the check independent of how many calls the two link attempts made.
    watchers.assignments()->evaluate();
    EXPECT_EQ(calls, before + 1);
    EXPECT_GT(good.reports, 0);
}

} // namespace
} // namespace qov::parameter
