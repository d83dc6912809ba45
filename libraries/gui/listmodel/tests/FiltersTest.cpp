/*
 * Checks the three filtering proxies by the rows they show. Tools, a small menu model, serves the
 * ValueFilter tests, while PredicateFilter and MultiRolesFilter run over EntryModel. The tests
 * change the source or the filter's settings and then read a role through the proxy with shown(),
 * which covers the choice of rows and the mapping of indexes together.
 */
#include "ModelSupport.h"

#include "gui/listmodel/MenuRoles.h"
#include "gui/listmodel/MultiRolesFilter.h"
#include "gui/listmodel/PredicateFilter.h"
#include "gui/listmodel/ValueFilter.h"

#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::test {
namespace {

struct Tool {
    QString name;
    bool visible;
};

class Tools : public model::Vector<Tool, workflow::MenuRolesEnum> {
public:
    void set(std::vector<Tool> tools) { setItems(std::move(tools)); }
    void show(int row, bool visible) {
        // The flag is changed in place, so the signal after it is what tells a filter to look at
        // the row again.
        items[static_cast<std::size_t>(row)].visible = visible;
        notifyChanged(row, {int(workflow::MenuRolesEnum::visible)});
    }

protected:
    QVariant roleData(const Tool& tool, workflow::MenuRolesEnum role) const override {
        switch (role) {
        case workflow::MenuRolesEnum::text:
            return tool.name;
        case workflow::MenuRolesEnum::visible:
            return tool.visible;
        default:
            return {};
        }
    }
};

QStringList shown(const QAbstractItemModel& proxy, int role) {
    QStringList result;
    for (int r = 0; r < proxy.rowCount(); ++r) {
        result << proxy.index(r, 0).data(role).toString();
    }
    return result;
}

const int textRole = int(workflow::MenuRolesEnum::text);

TEST(ValueFilter, ShowsTheVisibleEntriesAndFollowsTheirRole) {
    Tools tools;
    tools.set({{"a", false}, {"b", false}, {"c", false}});
    // The filter is a child of tools, whose destructor deletes it. The tester is declared later
    // and so is gone by then.
    QPointer<model::ValueFilter> filter = model::ValueFilter::create(&tools);
    const auto tester = checkModel(filter);
    EXPECT_EQ(filter->parent(), &tools);
    EXPECT_EQ(filter->rowCount(), 0);

    tools.show(2, true);
    tools.show(0, true);
    // Row 2 became visible first, yet a precedes c: filtered rows keep the source order.
    EXPECT_EQ(shown(*filter, textRole), (QStringList{"a", "c"}));
    tools.show(0, false);
    EXPECT_EQ(shown(*filter, textRole), QStringList{"c"});
}

TEST(ValueFilter, SourceRowMapsVisibleRowsAndRefusesOthers) {
    Tools tools;
    tools.set({{"a", false}, {"b", true}, {"c", false}, {"d", true}});
    // Has a parent although it lives on the stack: declared after tools, it is destroyed first and
    // leaves the parent's list of children, so it is not deleted twice.
    model::ValueFilter filter(int(workflow::MenuRolesEnum::visible), true, &tools);
    EXPECT_EQ(filter.sourceRow(0), 1);
    EXPECT_EQ(filter.sourceRow(1), 3);
    EXPECT_EQ(filter.sourceRow(2), -1);
    EXPECT_EQ(filter.sourceRow(-1), -1);
}

TEST(PredicateFilter, KeepsTheRowsItsTestAccepts) {
    EntryModel model;
    model.setItems(entries("a=1 b=5 c=2"));
    // Owned by the model, its parent, so the test does not delete it.
    auto* filter = new model::PredicateFilter(int(EntryRoles::value), &model,
                                              [](const QVariant& v) { return v.toInt() <= 2; });
    const auto tester = checkModel(filter);
    EXPECT_EQ(shown(*filter, int(EntryRoles::key)), (QStringList{"a", "c"}));
    EXPECT_EQ(filter->sourceRow(1), 2);
    EXPECT_EQ(filter->sourceRow(-1), -1);
    model.addOrUpdate({"b", "0"});
    // b now holds 0, passes the test and appears at its source place between a and c.
    EXPECT_EQ(shown(*filter, int(EntryRoles::key)), (QStringList{"a", "b", "c"}));
}

struct MultiRolesFilterTest : ::testing::Test {
    EntryModel model;
    model::MultiRolesFilter filter;
    std::unique_ptr<QAbstractItemModelTester> tester;

    MultiRolesFilterTest() {
        // The values cover a match inside a longer text, upper case, and a dot and brackets, which
        // have a meaning of their own in regular expressions.
        model.setItems(entries("one=xxabcxx two=a.c three=ABC four=(x)"));
        filter.setSourceModel(&model);
        tester = checkModel(&filter);
    }
};

TEST_F(MultiRolesFilterTest, DefaultRoleHidesEveryRowUntilTheRolesAreSet) {
    EXPECT_EQ(filter.rowCount(), 4);
    filter.filter("abc");
    // Role 0 is the one searched at first. EntryModel has no value for it, and the empty string
    // that results does not contain the text.
    EXPECT_EQ(filter.rowCount(), 0);
    filter.setFilterRoles({int(EntryRoles::key), int(EntryRoles::value)});
    EXPECT_EQ(shown(filter, int(EntryRoles::key)), (QStringList{"one", "three"}));
}

TEST_F(MultiRolesFilterTest, SearchesForTheTextLiterallyIgnoringCase) {
    filter.setFilterRoles({int(EntryRoles::value)});
    const struct {
        const char* text;
        QStringList keys;
    } cases[] = {
        {"ABC", {"one", "three"}},
        {"a.c", {"two"}},
        {"(", {"four"}},
        {"   ", {"one", "two", "three", "four"}},
        {"", {"one", "two", "three", "four"}},
        {"nothing", {}},
    };
    // The cases share one filter, so each also shows that the text before it leaves nothing
    // behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        filter.filter(c.text);
        EXPECT_EQ(shown(filter, int(EntryRoles::key)), c.keys);
    }
}

TEST_F(MultiRolesFilterTest, FilterStringChangesAgainstTheTrimmedText) {
    filter.setFilterRoles({int(EntryRoles::value)});
    QSignalSpy changed(&filter, &model::MultiRolesFilter::filterStringChanged);
    filter.filter("abc");
    filter.filter("  abc  ");
    // Both texts trim to "abc", which is already stored after the first call, so the second emits
    // nothing.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(filter.filterString(), "abc");
    EXPECT_EQ(filter.rowCount(), 2);

    // Stored untrimmed, so the same text with a blank is never equal to it.
    filter.setProperty("filterString", "x");
    filter.setProperty("filterString", "abc ");
    filter.filter("abc ");
    // An assertion that ends the test, because the next line needs a fourth entry to read.
    ASSERT_EQ(changed.count(), 4);
    EXPECT_EQ(changed.at(3).at(0).toString(), "abc ");
    EXPECT_EQ(filter.rowCount(), 2);
}

TEST_F(MultiRolesFilterTest, RoleListsComeThroughTheMetaObject) {
    filter.filter("two");
    EXPECT_EQ(filter.rowCount(), 0);
    // Finds the slot by its name and matches the argument type at run time, unlike a direct C++
    // call.
    ASSERT_TRUE(QMetaObject::invokeMethod(&filter, "setFilterRoles",
                                          Q_ARG(QVector<int>, QVector<int>{int(EntryRoles::key)})));
    EXPECT_EQ(shown(filter, int(EntryRoles::key)), QStringList{"two"});
    filter.setFilterRoles({});
    // The text is still "two", but with no roles to search it matches no row.
    EXPECT_EQ(filter.rowCount(), 0);
}

} // namespace
} // namespace qov::test
