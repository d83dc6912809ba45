/*
 * Exercises the banner list: its order by priority, the choice of the one visible banner, button
 * presses and the opening of links. The fixture's add hands an entry to the list and returns a
 * plain pointer through which the test changes it; the effect is then read from the model's roles
 * and the signal log. Timer events are sent by hand, so changes of the visible banner can be
 * followed tick by tick.
 */
#include "core/testsupport/ModelLog.h"

#include "gui/screenmodels/BannerNotifications.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTimerEvent>
#include <QUrl>

#include <gtest/gtest.h>

namespace qov::model {

/// Catches every link handed to the platform.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this slot by its name, so renaming it means changing the text given
    // to setUrlHandler.
    void open(const QUrl& url) { opened << url; }
};

namespace {

using test::SignalLog;

// The values count on from 257, so messageRole is 259 and inputRole 261, the numbers seen in the
// log lines.
enum : int { bannerIdRole = 257, priorityRole, messageRole, buttonsRole, inputRole, visibleRole };

struct BannerTest : ::testing::Test {
    BannerNotifications banners;
    std::unique_ptr<QAbstractItemModelTester> tester = test::checkModel(&banners);
    SignalLog log{&banners};

    BannerEntry* add(int priority, bool active = false) {
        auto entry = std::make_unique<BannerEntry>();
        entry->setActive(active);
        // The pointer is taken before the move empties entry, and it stays usable because the list
        // keeps the object.
        BannerEntry* kept = entry.get();
        banners.addBanner(priority, std::move(entry));
        return kept;
    }

    void tick() {
        QTimerEvent event(banners.timerId());
        QCoreApplication::sendEvent(&banners, &event);
    }

    QList<int> column(int role) const {
        QList<int> result;
        for (int r = 0; r < banners.rowCount(); ++r) {
            // toInt() turns flags into 0 and 1, so visibility can be compared as a list of
            // numbers.
            result << banners.index(r, 0).data(role).toInt();
        }
        return result;
    }
};

TEST_F(BannerTest, BannersSortByPriorityAndKeepTheirIds) {
    BannerEntry* second = add(2);
    add(1);
    add(1);
    EXPECT_EQ(column(priorityRole), (QList<int>{1, 1, 2}));
    // Ids follow the order of adding, rows the priority: the first banner has id 0 and priority 2
    // and ends in row 2. Equal priorities keep their order of adding.
    EXPECT_EQ(column(bannerIdRole), (QList<int>{1, 2, 0}));
    EXPECT_EQ(log.take(), (QStringList{"insert 0", "insert 0", "insert 1"}));
    EXPECT_EQ(second->parent(), &banners);

    second->setMessage("later");
    second->setNeedsInput(true);
    second->setNeedsInput(true);
    // The second setNeedsInput(true) changes nothing and so leaves no entry.
    EXPECT_EQ(log.take(), (QStringList{"change 2 [259]", "change 2 [261]"}));
    EXPECT_EQ(banners.index(2, 0).data(messageRole).toString(), "later");
    // The priority can be read by its number but is not among the named roles.
    EXPECT_FALSE(banners.roleNames().contains(priorityRole));
}

TEST_F(BannerTest, WorkflowChoicesHoldPriorityOneOrLess) {
    add(2);
    add(0);
    add(1);
    auto* choices = banners.forWorkflowChoices().value<QSortFilterProxyModel*>();
    ASSERT_NE(choices, nullptr);
    ASSERT_EQ(choices->rowCount(), 2);
    EXPECT_EQ(choices->index(0, 0).data(priorityRole).toInt(), 0);
    EXPECT_EQ(choices->index(1, 0).data(priorityRole).toInt(), 1);
}

TEST_F(BannerTest, TheShownBannerChangesThroughOneEmptyTick) {
    BannerEntry* low = add(2);
    BannerEntry* high = add(1);
    low->setActive(true); // the first tick runs inside the call
    EXPECT_EQ(column(visibleRole), (QList<int>{0, 1}));
    ASSERT_GE(banners.timerId(), 0);
    // A tick that finds nothing to change stops the timer.
    tick();
    EXPECT_EQ(banners.timerId(), -1);

    // Activating the higher banner hides the lower one inside the call, giving 0, 0; the next tick
    // shows it, giving 1, 0.
    high->setActive(true);
    EXPECT_EQ(column(visibleRole), (QList<int>{0, 0}));
    tick();
    EXPECT_EQ(column(visibleRole), (QList<int>{1, 0}));
    tick();
    EXPECT_EQ(banners.timerId(), -1);

    high->dismiss();
    low->dismiss();
    EXPECT_EQ(column(visibleRole), (QList<int>{0, 0}));
    tick();
    EXPECT_EQ(banners.timerId(), -1);
}

TEST_F(BannerTest, ButtonPressesReachTheirBanner) {
    BannerEntry* entry = add(0);
    EXPECT_EQ(entry->addButton("Yes"), 0);
    EXPECT_EQ(entry->addButton("No"), 1);
    EXPECT_EQ(entry->addButton("Later"), 2);
    auto* buttons = banners.index(0, 0).data(buttonsRole).value<QAbstractListModel*>();
    ASSERT_EQ(buttons, entry->buttons());
    const auto buttonTester = test::checkModel(buttons);
    EXPECT_EQ(buttons->index(1, 0).data(257).toString(), "No");
    EXPECT_EQ(buttons->index(2, 0).data(258).toInt(), 2);

    QSignalSpy pressed(entry, &BannerEntry::buttonActivated);
    // The arguments are banner id, button index and typed text. No banner has the id 7, so the
    // second click is dropped.
    banners.handleClick(0, 2, "typed");
    banners.handleClick(7, 1, "nobody");
    ASSERT_EQ(pressed.count(), 1);
    EXPECT_EQ(pressed.at(0).at(0).toInt(), 2);
    EXPECT_EQ(pressed.at(0).at(1).toString(), "typed");

    QSignalSpy active(entry, &BannerEntry::activeChanged);
    // The banner was not active, so dismissing it must not signal a change.
    entry->dismiss();
    EXPECT_EQ(active.count(), 0);
}

TEST(BannerEntry, OpensOnlyWebLinksWithAHost) {
    UrlCatcher catcher;
    const QStringList schemes{"http", "https", "file", "javascript", "mailto", "intent"};
    for (const QString& scheme : schemes) {
        // Each scheme is routed to the catcher, so a link let through by mistake is recorded here
        // and does not start a program.
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    }
    BannerEntry entry;
    const char* refused[] = {
        "file:///etc/passwd",   "javascript:x",          "http:///x",      "",
        "mailto:a@example.org", "intent://x#Intent;end", "/relative/page", "https://exa mple.org"};
    for (const char* link : refused) {
        entry.setActionUrl(link);
        entry.openActionUrl();
    }
    EXPECT_TRUE(catcher.opened.isEmpty()) << catcher.opened.value(0).toString().toStdString();

    entry.setActionUrl("https://example.org/a");
    entry.openActionUrl();
    entry.setActionUrl("HTTP://example.org/b?c=d");
    entry.openActionUrl();
    // QUrl puts the scheme in lower case, so the HTTP link arrives as http.
    EXPECT_EQ(catcher.opened,
              (QList<QUrl>{QUrl("https://example.org/a"), QUrl("http://example.org/b?c=d")}));
    // The handlers apply to the whole process and would otherwise outlast this test.
    for (const QString& scheme : schemes) {
        QDesktopServices::unsetUrlHandler(scheme);
    }
}

} // namespace
} // namespace qov::model

#include "BannerNotificationsTest.moc"
