/*
 * Checks a sorting proxy that leaves rows in place when the order breaks and puts them right on
 * request. make() fills the source, builds the proxy over it and then attaches a model tester, a
 * signal log and a spy on isSortedChanged. The tests change the source and compare the keys shown,
 * the proxy's signals and the changes of the sorted flag. Reading the log or the spied values also
 * empties them, so a later check sees only what came after.
 */
#include "ModelSupport.h"

#include "gui/listmodel/AnimatedSortProxy.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::test {
namespace {

// Rows sort by their value as a number; the key is only a name.
bool isSortRole(int role) {
    return role == int(EntryRoles::value);
}
bool lessThan(const QAbstractItemModel* source, int a, int b) {
    const int value = int(EntryRoles::value);
    // Compared as numbers, so that 10 comes after 9, which text order would reverse.
    return source->index(a, 0).data(value).toInt() < source->index(b, 0).data(value).toInt();
}

// Members are destroyed in reverse order: the spy, log and tester go before the proxy they watch,
// and the proxy before its source.
struct AnimatedSortProxyTest : ::testing::Test {
    EntryModel model;
    std::unique_ptr<model::AnimatedSortProxy> proxy;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<SignalLog> log;
    std::unique_ptr<QSignalSpy> sorted;

    void make(const QString& keys) {
        model.setItems(entries(keys));
        proxy = std::make_unique<model::AnimatedSortProxy>(isSortRole, lessThan, &model);
        tester = checkModel(proxy.get());
        // The log and the spy record only what the proxy emits after its construction.
        log = std::make_unique<SignalLog>(proxy.get());
        sorted =
            std::make_unique<QSignalSpy>(proxy.get(), &model::AnimatedSortProxy::isSortedChanged);
    }

    QStringList shown() const {
        QStringList result;
        for (int r = 0; r < proxy->rowCount(); ++r) {
            result << proxy->index(r, 0).data(int(EntryRoles::key)).toString();
        }
        return result;
    }

    // Gives 1 for sorted and 0 for unsorted, in the order emitted.
    QList<int> sortedSignals() {
        QList<int> result;
        for (const auto& args : *sorted) {
            result << args.at(0).toInt();
        }
        sorted->clear();
        return result;
    }
};

TEST_F(AnimatedSortProxyTest, StartsSortedWithoutASignal) {
    make("c=3 a=1 b=2");
    EXPECT_EQ(shown(), (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(proxy->isSorted());
    EXPECT_TRUE(sortedSignals().isEmpty());
    EXPECT_EQ(proxy->roleNames(), model.roleNames());
    EXPECT_FALSE(proxy->index(0, 0).data(999).isValid());
}

TEST_F(AnimatedSortProxyTest, NewRowsComeLastUntilResortMovesThem) {
    make("b=2 c=3");
    // 4 belongs after 3, so this row is in place as soon as it is added and the flag stays.
    model.appendItem({"d", "4"});
    EXPECT_TRUE(sortedSignals().isEmpty());
    model.appendItem({"a", "1"});
    EXPECT_EQ(shown(), (QStringList{"b", "c", "d", "a"}));
    EXPECT_EQ(sortedSignals(), QList<int>{0});
    log->take();

    proxy->resort();
    EXPECT_EQ(log->take(), QStringList{"move 3..3 to 0"});
    EXPECT_EQ(sortedSignals(), QList<int>{1});
    EXPECT_EQ(shown(), (QStringList{"a", "b", "c", "d"}));

    proxy->resort();
    EXPECT_TRUE(log->take().isEmpty());
    EXPECT_TRUE(sortedSignals().isEmpty());
}

TEST_F(AnimatedSortProxyTest, ResortMovesOneRowAtATimeKeepingEqualRowsInOrder) {
    make("a=1 b=2 c=3 d=4");
    model.merge(entries("a=5 b=2 c=3 d=1 e=2"));
    EXPECT_EQ(shown(), (QStringList{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(sortedSignals(), QList<int>{0});
    log->take();
    proxy->resort();
    EXPECT_EQ(shown(), (QStringList{"d", "b", "e", "c", "a"}));
    // The values 5 2 3 1 2 are sorted by insertion: b goes before a, c between them, d to the
    // front, and e=2 stops behind b=2.
    EXPECT_EQ(log->take(), (QStringList{"move 1..1 to 0", "move 2..2 to 1", "move 3..3 to 0",
                                        "move 4..4 to 2"}));
    EXPECT_EQ(sortedSignals(), QList<int>{1});
}

TEST_F(AnimatedSortProxyTest, OnlyChangesOfASortRoleInColumnZeroClearTheOrder) {
    make("a=1 b=2");
    // The key is no sort role: forwarded, order left alone even though a swap would be due.
    model.items[0].value = "9";
    emit model.dataChanged(model.index(0, 0), model.index(0, 0), {int(EntryRoles::key)});
    // An empty role list does not count as naming a sort role here: it is forwarded and the flag
    // stays.
    emit model.dataChanged(model.index(0, 0), model.index(0, 0), {});
    EXPECT_TRUE(proxy->isSorted());
    EXPECT_EQ(log->take(), (QStringList{"change 0 [257]", "change 0 []"}));

    emit model.dataChanged(model.cell(0, 1), model.cell(0, 1), {int(EntryRoles::value)});
    EXPECT_TRUE(proxy->isSorted());
    EXPECT_TRUE(log->take().isEmpty());

    model.addOrUpdate({"a", "8"});
    EXPECT_FALSE(proxy->isSorted());
    EXPECT_EQ(sortedSignals(), QList<int>{0});
    EXPECT_EQ(log->take(), QStringList{"change 0 [258]"});
}

TEST_F(AnimatedSortProxyTest, RemovalsAreAnnouncedRowByRowAndRenumbered) {
    make("e=5 a=1 d=4 b=2 c=3");
    model.removeItems(2, 3);
    // Source rows 2 and 3 are d and b, shown at rows 3 and 1. With the higher row going first, b
    // is still at row 1 when its turn comes.
    EXPECT_EQ(log->take(), (QStringList{"remove 3", "remove 1"}));
    EXPECT_EQ(shown(), (QStringList{"a", "c", "e"}));
    // c has moved from source row 4 to 2, so a stale row number would miss its value.
    EXPECT_EQ(proxy->index(1, 0).data(int(EntryRoles::value)).toInt(), 3);
    EXPECT_TRUE(sortedSignals().isEmpty());
}

TEST_F(AnimatedSortProxyTest, SourceMovesRenumberWithoutSignals) {
    make("a=1 b=2 c=3 d=4");
    // Takes the last row to the front: a b c d becomes d a b c.
    model.beginMoveRows(QModelIndex(), 3, 3, QModelIndex(), 0);
    std::rotate(model.items.begin(), model.items.begin() + 3, model.items.end());
    model.endMoveRows();
    // The target row is counted before the move, so 4 means the end: a and b go behind c, giving d
    // c a b.
    model.beginMoveRows(QModelIndex(), 1, 2, QModelIndex(), 4);
    std::rotate(model.items.begin() + 1, model.items.begin() + 3, model.items.end());
    model.endMoveRows();
    EXPECT_TRUE(log->take().isEmpty());
    EXPECT_EQ(shown(), (QStringList{"a", "b", "c", "d"}));
}

TEST_F(AnimatedSortProxyTest, ASourceResetSortsAgain) {
    make("a=1 b=2");
    model.appendItem({"c", "0"});
    EXPECT_FALSE(proxy->isSorted());
    // Drops the 0 caused by adding c=0, leaving only the signal of the reset to check.
    sortedSignals();
    model.setItems(entries("x=3 y=1 z=2"));
    EXPECT_EQ(shown(), (QStringList{"y", "z", "x"}));
    EXPECT_EQ(sortedSignals(), QList<int>{1});
}

} // namespace
} // namespace qov::test
