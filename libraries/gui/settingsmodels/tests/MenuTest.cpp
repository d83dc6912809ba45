/*
 * Checks the main menu as a list model: which rows a set of permissions shows, how the counters of
 * the exams row follow outside values, and what choosing a row sets off. The fixture owns the
 * counters and hands them to each menu it makes, so a test can change a count and watch the menu's
 * signals. Rows are addressed by position and roles by number, so reordering the menu or its roles
 * breaks these expectations.
 */
#include "gui/settingsmodels/Menu.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {

class MenuCounters : public QObject {
    Q_OBJECT
public:
    // The three starting values differ, so a menu that mixed up two counters would show the wrong
    // number.
    PropertyQt<int> inProgress{this, &MenuCounters::inProgressChanged, 1};
    PropertyQt<int> failed{this, &MenuCounters::failedChanged, 2};
    PropertyQt<int> unfinished{this, &MenuCounters::unfinishedChanged, 3};
signals:
    void inProgressChanged(int count);
    void failedChanged(int count);
    void unfinishedChanged(int count);
};

namespace {

constexpr int idRole = 259;
constexpr int visibleRole = 263;

struct MenuTest : ::testing::Test {
    std::unique_ptr<Menu> make(const std::vector<Permission>& permissions) {
        return std::make_unique<Menu>(permissions, counters.inProgress, counters.failed,
                                      counters.unfinished);
    }
    static QUuid idOf(const Menu& menu, int row) {
        return menu.index(row, 0).data(idRole).toUuid();
    }
    // Reads the visible role of every row; hidden rows stay in the model, so the positions do not
    // shift with permissions.
    static QList<int> visibleRows(const Menu& menu) {
        QList<int> rows;
        for (int r = 0; r < menu.rowCount(); ++r) {
            if (menu.index(r, 0).data(visibleRole).toBool()) {
                rows << r;
            }
        }
        return rows;
    }
    MenuCounters counters;
};

TEST_F(MenuTest, PermissionsDecideTheShownRows) {
    using P = Permission;
    // Rows 0 to 4 and 8 show without any permission. Developer adds 5, 6 and 7, testlab adds just
    // 7, and service with production adds none.
    const struct {
        std::vector<Permission> permissions;
        QList<int> rows;
    } cases[] = {{{}, {0, 1, 2, 3, 4, 8}},
                 {{P::developer}, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                 {{P::testlab}, {0, 1, 2, 3, 4, 7, 8}},
                 {{P::service, P::production}, {0, 1, 2, 3, 4, 8}}};
    for (const auto& c : cases) {
        EXPECT_EQ(visibleRows(*make(c.permissions)), c.rows);
    }

    const auto menu = make({});
    const auto tester = test::checkModel(menu.get());
    test::SignalLog log(menu.get());
    // The same permissions again must not announce anything; the developer permission then
    // announces the three rows that flip, with the visible role alone.
    menu->onPermissions({});
    EXPECT_TRUE(log.take().isEmpty());
    menu->onPermissions({Permission::developer});
    EXPECT_EQ(log.take(), (QStringList{"change 5 [263]", "change 6 [263]", "change 7 [263]"}));
}

TEST_F(MenuTest, ExamsCountersFollowTheirObservables) {
    const auto menu = make({});
    const QModelIndex exams = menu->index(3, 0);
    EXPECT_EQ(exams.data(260).toInt(), 1);
    EXPECT_EQ(exams.data(261).toInt(), 2);
    EXPECT_EQ(exams.data(262).toInt(), 3);
    EXPECT_EQ(menu->index(2, 0).data(260).toInt(), 0);
    test::SignalLog log(menu.get());
    // The counter already holds 1, so setting it again must stay silent.
    counters.inProgress.set(1);
    EXPECT_TRUE(log.take().isEmpty());
    counters.inProgress.set(5);
    counters.unfinished.set(0);
    EXPECT_EQ(log.take(), (QStringList{"change 3 [260]", "change 3 [262]"}));
    EXPECT_EQ(exams.data(260).toInt(), 5);
    EXPECT_FALSE(exams.data(264).isValid());
}

TEST_F(MenuTest, ActionsOpenPagesOrSignalAndOnlyForShownRows) {
    const auto menu = make({});
    QSignalSpy pages(menu.get(), &Menu::openPage);
    QSignalSpy signOut(menu.get(), &Menu::signOut);
    QSignalSpy cloud(menu.get(), &Menu::openCloudWebsite);
    menu->doAction(idOf(*menu, 2));
    menu->doAction(idOf(*menu, 8));
    menu->doAction(idOf(*menu, 0));
    ASSERT_EQ(pages.count(), 1);
    EXPECT_EQ(pages.at(0).at(0).toString(), "settings.qml");
    EXPECT_EQ(signOut.count(), 1);
    EXPECT_EQ(cloud.count(), 1);

    const test::LogRecords warnings(log::Level::warn);
    // Row 5 exists but is hidden, so its valid id must still be refused, with a warning and no
    // page.
    menu->doAction(idOf(*menu, 5));
    EXPECT_EQ(pages.count(), 1) << "the developer page is hidden from this user";
    EXPECT_FALSE(warnings.texts().empty());

    const test::LogRecords errors(log::Level::error);
    const QUuid madeUp = QUuid::createUuid();
    menu->doAction(madeUp);
    ASSERT_EQ(errors.texts().size(), 1u);
    EXPECT_EQ(errors.texts()[0], "Unknown menu option: " + madeUp.toByteArray().toStdString());
    // Still one page, one sign-out and one website from the three accepted actions, so neither
    // refused id set anything off.
    EXPECT_EQ(pages.count() + signOut.count() + cloud.count(), 3);

    EXPECT_NE(idOf(*make({}), 2), idOf(*menu, 2)) << "ids are new for every menu";
}

} // namespace
} // namespace qov::model

#include "MenuTest.moc"
