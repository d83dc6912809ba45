/*
 * Checks the base models: which cells answer, which signals an update emits and which rows it
 * leaves. In the fixture, fill() resets the model and empties the log, so that expectations start
 * with the test's own change. Small models further down check the menu role names and the vector
 * shared with its maker, and the last test checks that role lists are known to Qt's meta types.
 */
#include "ModelSupport.h"

#include "gui/listmodel/ConstVector.h"
#include "gui/listmodel/MenuRoles.h"
#include "gui/listmodel/MetaTypes.h"

#include <QSequentialIterable>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov::test {
namespace {

struct VectorTest : ::testing::Test {
    EntryModel model;
    // The tester and the log take the model's address as they are initialised, so the model must
    // be declared first.
    std::unique_ptr<QAbstractItemModelTester> tester = checkModel(&model);
    SignalLog log{&model};

    void fill(const QString& keys) {
        model.setItems(entries(keys));
        // Discards the reset that setItems has just emitted.
        log.take();
    }
};

TEST_F(VectorTest, AnswersOnlyRowsOfColumnZero) {
    fill("A B");
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0);
    EXPECT_EQ(model.index(1, 0).data(int(EntryRoles::key)).toString(), "B");
    EXPECT_FALSE(model.index(1, 0).data(999).isValid());
    // Indexes the model would never hand out, made by another model of the same shape.
    EntryModel other;
    other.setItems(entries("x y z w"));
    // Row 2 exists in the other model but is past the two rows here; data() goes by row and column
    // and must refuse it.
    EXPECT_FALSE(model.data(other.index(2, 0), int(EntryRoles::key)).isValid());
    EXPECT_FALSE(model.data(other.index(-1, 0), int(EntryRoles::key)).isValid());
    EXPECT_FALSE(model.data(model.index(0, 1), int(EntryRoles::key)).isValid());
}

TEST_F(VectorTest, MergeReportsTheKeyedDifference) {
    struct Case {
        const char* stored;
        const char* merged;
        QStringList events;
    };
    // The first case traced: C is found at row 2, so rows 0 and 1 go; A is not found from row 1 on
    // and is inserted there, B likewise at 2, and D is then already at row 3.
    const Case cases[] = {
        {"A B C D", "C A B D", {"remove 0..1", "insert 1", "insert 2"}},
        {"A B C D", "A B C D", {}},
        {"A B C", "", {"remove 0..2"}},
        {"", "A B C", {"insert 0", "insert 1", "insert 2"}},
        {"A B C", "A B=x C", {"change 1 [258]"}},
        // The change names the row as it was, before the rows jumped over are removed.
        {"A B C", "C=x A B", {"change 2 [258]", "remove 0..1", "insert 1", "insert 2"}},
        {"A B C D E", "A C", {"remove 1", "remove 2..3"}},
        // One key named twice keeps both rows, in order.
        {"A", "A=1 A=2", {"change 0 [258]", "insert 1"}},
        {"A=1 A=2 B", "A=1 A=2 B", {}},
        {"A=1 A=2 B", "B A=2", {"remove 0..1", "insert 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " -> " + c.merged);
        fill(c.stored);
        model.merge(entries(c.merged));
        EXPECT_EQ(log.take(), c.events);
        QStringList expected;
        for (const Entry& entry : entries(c.merged)) {
            expected << entry.key + "=" + entry.value;
        }
        // The signals alone do not prove the result, so the rows are compared too, with their
        // values and order.
        EXPECT_EQ(model.keys(), expected);
    }
}

TEST_F(VectorTest, PositionalUpdateChangesThenInsertsOrRemovesInOneStep) {
    // Returns the changed roles as updateItems expects; an empty list means that no signal is sent
    // for the row.
    const auto apply = [](Entry& stored, const QString& value) {
        if (stored.value == value) {
            return QVector<int>{};
        }
        stored.value = value;
        return QVector<int>{int(EntryRoles::value)};
    };
    // The key "new" tells rows made by updateItems from those updated in place.
    const auto make = [](const QString& value) { return Entry{"new", value}; };

    fill("A B C D E");
    model.updateItems(QStringList{"A", "x", "C"}, apply, make);
    // Five rows meet three values: row 1 changes from B to x, then rows 3 and 4 go in one removal.
    EXPECT_EQ(log.take(), (QStringList{"change 1 [258]", "remove 3..4"}));

    model.updateItems(QStringList{"A", "x", "y", "D", "E"}, apply, make);
    EXPECT_EQ(log.take(), (QStringList{"change 2 [258]", "insert 3..4"}));
    // The first three rows keep their keys, as only values are updated by position; D and E were
    // removed before and come back as newly made rows.
    EXPECT_EQ(model.keys(), (QStringList{"A=A", "B=x", "C=y", "new=D", "new=E"}));

    model.updateItems(QStringList{"A", "x", "y", "D", "E"}, apply, make);
    EXPECT_TRUE(log.take().isEmpty());
}

TEST_F(VectorTest, AddOrUpdateAppendsOrChangesTheFirstMatch) {
    fill("A B");
    // An equal value yields no changed roles and so no signal. The next call changes row 1, and C,
    // found nowhere, is appended as row 2.
    model.addOrUpdate({"B", "B"});
    model.addOrUpdate({"B", "y"});
    model.addOrUpdate({"C", "C"});
    EXPECT_EQ(log.take(), (QStringList{"change 1 [258]", "insert 2"}));
    EXPECT_EQ(model.keys(), (QStringList{"A=A", "B=y", "C=C"}));
}

TEST_F(VectorTest, SetItemsResets) {
    fill("A B");
    model.setItems(entries("C"));
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(model.rowCount(), 1);
}

// Two models with different item types over one enum show that the role names depend on the enum
// alone.
struct Menu : model::Vector<int, workflow::MenuRolesEnum> {
    QVariant roleData(const int&, workflow::MenuRolesEnum) const override { return {}; }
};
struct OtherMenu : model::Vector<QString, workflow::MenuRolesEnum> {
    QVariant roleData(const QString&, workflow::MenuRolesEnum) const override { return {}; }
};

TEST(MenuRoles, EveryMenuModelNamesTheSameRoles) {
    // Written out as numbers, so that reordering the enum, which would renumber the roles, fails
    // here.
    const QHash<int, QByteArray> expected{{257, "icon"}, {258, "iconText"},  {259, "text"},
                                          {260, "help"}, {261, "activated"}, {262, "visible"},
                                          {263, "id"},   {264, "count"}};
    EXPECT_EQ(model::toolRoleNames(), expected);
    EXPECT_EQ(Menu().roleNames(), expected);
    EXPECT_EQ(OtherMenu().roleNames(), expected);
}

// A plain int works as the role type, since the model only casts the role number to it.
struct Shared : model::ConstVector<QString, int> {
    using ConstVector::setItems;
    QVariant roleData(const QString& item, int role) const override {
        return role == 257 ? QVariant(item) : QVariant();
    }
};

TEST(ConstVector, ShowsTheSharedVectorAndNothingWithoutOne) {
    Shared model;
    const auto tester = checkModel(&model);
    EXPECT_EQ(model.rowCount(), 0);
    // No vector is set yet, so data() must answer without reading one.
    EXPECT_FALSE(model.data(model.index(0, 0), 257).isValid());

    SignalLog log(&model);
    const auto items = std::make_shared<const std::vector<QString>>(std::vector<QString>{"a", "b"});
    model.setItems(items);
    EXPECT_EQ(log.take(), QStringList{"reset"});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 0).data(257).toString(), "b");
    // One share is held here and one by the model; setting null below releases the model's share
    // at once, and the count falls to 1.
    EXPECT_EQ(items.use_count(), 2);
    model.setItems(nullptr);
    EXPECT_EQ(items.use_count(), 1);
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(MetaTypes, RoleListsTravelAsSequences) {
    model::registerListModelTypes();
    // Looks the type up by its text, which works only once it is registered under that name.
    const int id = QMetaType::type("QVector<int>");
    ASSERT_NE(id, QMetaType::UnknownType);
    const QVariant roles = QVariant::fromValue(QVector<int>{257, 259});
    // The conversion to a list is what lets code walk the roles without knowing the container's
    // type.
    ASSERT_TRUE(roles.canConvert<QVariantList>());
    QList<int> seen;
    for (const QVariant& role : roles.value<QSequentialIterable>()) {
        seen << role.toInt();
    }
    EXPECT_EQ(seen, (QList<int>{257, 259}));
}

} // namespace
} // namespace qov::test
