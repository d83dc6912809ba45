/*
 * Checks a menu model whose entries are shown through a filtered view and activated by their row
 * in that view. The fixture turns the menu's four signals into names in one list, so a test can
 * compare what was emitted and in which order. Visibility is driven through setProtocolVisible and
 * onPictogramsChanged, and the tests then look at the view's texts, the emitted names or the
 * logged data changes. Model testers watch the menu, and in one test the view, while rows come and
 * go.
 */
#include "gui/workflowmodels/endofexam/ToolsMenu.h"

#include "core/testsupport/ModelLog.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov {
namespace {

using Role = workflow::MenuRolesEnum;

QStringList texts(const QAbstractItemModel& model) {
    QStringList result;
    for (int r = 0; r < model.rowCount(); ++r) {
        result << model.index(r, 0).data(static_cast<int>(Role::text)).toString();
    }
    return result;
}

class ToolsMenuTest : public ::testing::Test {
protected:
    ToolsMenuTest() {
        for (auto signal : {&ToolsMenu::addLabel, &ToolsMenu::clearTools, &ToolsMenu::addPictogram,
                            &ToolsMenu::addProtocol}) {
            // The signal pointer is captured by value because the loop variable is gone by the
            // time a signal fires.
            QObject::connect(&menu, signal, [this, signal] { emitted << name(signal); });
        }
    }

    static QString name(void (ToolsMenu::*signal)()) {
        return signal == &ToolsMenu::addLabel       ? "addLabel"
               : signal == &ToolsMenu::clearTools   ? "clearTools"
               : signal == &ToolsMenu::addPictogram ? "addPictogram"
                                                    : "addProtocol";
    }

    QSortFilterProxyModel* view() const { return menu.filtered().value<QSortFilterProxyModel*>(); }

    ToolsMenu menu;
    // Declared after menu, so the tester is destroyed before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> menuChecks = test::checkModel(&menu);
    QStringList emitted;
};

TEST_F(ToolsMenuTest, ActivatesTheVisibleEntriesByTheirRowInTheFilteredView) {
    const auto viewChecks = test::checkModel(view());
    EXPECT_EQ(texts(*view()), (QStringList{"Annotations", "Clear Tools"}));
    menu.activate(0);
    menu.activate(1);
    EXPECT_EQ(emitted, (QStringList{"addLabel", "clearTools"}));
    emitted.clear();

    // Only two rows are visible here, so 2 is the first row past the end; -1 and 100 must be
    // ignored as well.
    for (int outside : {-1, 2, 100}) {
        menu.activate(outside);
    }
    EXPECT_TRUE(emitted.isEmpty());
    // The show slots do not depend on what is offered.
    menu.showProtocolMenu();
    EXPECT_EQ(emitted, (QStringList{"addProtocol"}));
    emitted.clear();

    // Showing Protocol moves Clear Tools from row 1 to row 2, so the same row number now activates
    // another entry.
    menu.setProtocolVisible(true);
    EXPECT_EQ(texts(*view()), (QStringList{"Annotations", "Protocol", "Clear Tools"}));
    menu.activate(1);
    // The false value does not keep Pictograms hidden: a map that is not empty is enough to show
    // the entry.
    menu.onPictogramsChanged({{"liver", false}});
    EXPECT_EQ(texts(*view()),
              (QStringList{"Annotations", "Protocol", "Pictograms", "Clear Tools"}));
    menu.activate(2);
    menu.activate(3);
    // With four visible rows, row 4 is one past the end and must add nothing to the list.
    menu.activate(4);
    EXPECT_EQ(emitted, (QStringList{"addProtocol", "addPictogram", "clearTools"}));
}

TEST_F(ToolsMenuTest, VisibilityChangesAreAnnouncedOnlyWhenTheyChangeSomething) {
    test::SignalLog log(&menu);
    menu.onPictogramsChanged({});
    menu.setProtocolVisible(false);
    EXPECT_TRUE(log.take().isEmpty());

    menu.onPictogramsChanged({{"liver", false}, {"kidney", true}});
    // The map stays filled, so this call changes no visibility and leaves no entry: four calls
    // give three logged changes, for source rows 2, 1 and 2.
    menu.onPictogramsChanged({{"heart", false}});
    menu.setProtocolVisible(true);
    menu.onPictogramsChanged({});
    EXPECT_EQ(log.take(), (QStringList{"change 2 [262]", "change 1 [262]", "change 2 [262]"}));
    EXPECT_EQ(texts(*view()), (QStringList{"Annotations", "Protocol", "Clear Tools"}));
}

TEST_F(ToolsMenuTest, RolesOfTheEntries) {
    EXPECT_EQ(menu.roleNames(), model::toolRoleNames());
    // The index is taken from the menu itself, not from the view, so the hidden Protocol entry can
    // still be read.
    const QModelIndex protocol = menu.index(1, 0);
    EXPECT_EQ(protocol.data(static_cast<int>(Role::id)), QVariant("protocols"));
    EXPECT_EQ(protocol.data(static_cast<int>(Role::icon)), QVariant("protocol.svg"));
    EXPECT_EQ(protocol.data(static_cast<int>(Role::visible)), QVariant(false));
    EXPECT_EQ(protocol.data(static_cast<int>(Role::activated)), QVariant(false));
    for (Role unused : {Role::iconText, Role::help, Role::count}) {
        EXPECT_FALSE(protocol.data(static_cast<int>(unused)).isValid());
    }
    EXPECT_FALSE(protocol.data(Qt::DisplayRole).isValid());
}

} // namespace
} // namespace qov
