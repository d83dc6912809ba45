/*
 * Exercises the page model, which keeps a page number and the row that belongs to it as two
 * separate values. The tests build it over a boolean property for quick scan, change the page
 * through the setter, the meta-object or the login and start page calls, and read back page, row,
 * roles and signals. Page numbers are not row numbers: page 3 is row 0, while pages 0, 1 and 2 are
 * rows 1, 2 and 3.
 */
#include "core/testsupport/ModelLog.h"

#include "gui/screenmodels/Pages.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {

class QuickScanSetting : public QObject {
    Q_OBJECT
public:
    explicit QuickScanSetting(bool on) : quickScan(this, &QuickScanSetting::quickScanChanged, on) {}
    PropertyQt<bool> quickScan;
signals:
    void quickScanChanged(bool quickScan);
};

namespace {

struct PagesTest : ::testing::Test {
    QuickScanSetting setting{false};
};

TEST_F(PagesTest, StartsOnLoginOrOnTheStartPage) {
    // Quick scan matters only when the start page is asked for: without it both settings begin on
    // page 3, with it page 0 becomes page 1.
    const struct {
        bool toStartPage;
        bool quickScan;
        int page;
        int index;
    } cases[] = {
        {false, false, 3, 0}, {false, true, 3, 0}, {true, false, 0, 1}, {true, true, 1, 2}};
    for (const auto& c : cases) {
        QuickScanSetting quick(c.quickScan);
        const Pages pages(c.toStartPage, quick.quickScan);
        EXPECT_EQ(pages.currentPage(), c.page);
        EXPECT_EQ(pages.currentIndex(), c.index);
    }
}

TEST_F(PagesTest, RowsCarryTheirFilesAndFlags) {
    Pages pages(true, setting.quickScan);
    const auto tester = test::checkModel(&pages);
    ASSERT_EQ(pages.rowCount(), 4);
    const struct {
        const char* file;
        bool worksheet;
        bool probeStatus;
    } rows[] = {{"login.qml", false, false},
                {"home.qml", false, true},
                {"scanning.qml", true, true},
                {"listen.qml", false, false}};
    for (int r = 0; r < 4; ++r) {
        const QModelIndex index = pages.index(r, 0);
        EXPECT_EQ(index.data(Pages::pageFileRole).toString(), rows[r].file);
        EXPECT_EQ(index.data(Pages::showWorksheetButtonRole).toBool(), rows[r].worksheet);
        EXPECT_EQ(index.data(Pages::showProbeStatusRole).toBool(), rows[r].probeStatus);
    }
    // A role the model does not serve gives an invalid QVariant, and a row has no children because
    // the list is flat.
    EXPECT_FALSE(pages.index(0, 0).data(260).isValid());
    EXPECT_EQ(pages.rowCount(pages.index(0, 0)), 0);
}

TEST_F(PagesTest, PageChangesAnnounceThePageAndItsRow) {
    Pages pages(false, setting.quickScan);
    QSignalSpy page(&pages, &Pages::currentPageChanged);
    QSignalSpy index(&pages, &Pages::currentIndexChanged);

    // No row belongs to page 7, so the index becomes 4, one past the last row.
    pages.setCurrentPage(7);
    EXPECT_EQ(pages.currentPage(), 7);
    EXPECT_EQ(pages.currentIndex(), 4);
    // Setting the same page again must stay silent, hence the single signal below.
    pages.setCurrentPage(7);
    ASSERT_EQ(page.count(), 1);
    EXPECT_EQ(page.at(0).at(0).toInt(), 7);
    ASSERT_EQ(index.count(), 1);
    EXPECT_EQ(index.at(0).at(0).toInt(), 4);

    // Page -2 has no row either: the index stays 4, so only the page signal is sent.
    pages.setCurrentPage(-2);
    EXPECT_EQ(page.count(), 2);
    EXPECT_EQ(index.count(), 1);

    // Writing by property name goes through the meta-object, as QML does, and must have the same
    // effect as the setter.
    pages.setProperty("currentPage", 2);
    EXPECT_EQ(pages.currentIndex(), 3);
    EXPECT_EQ(page.count(), 3);
    EXPECT_EQ(index.count(), 2);
    EXPECT_EQ(pages.currentPageProperty().get(), 2);
}

TEST_F(PagesTest, QuickScanChoosesTheNextStartPage) {
    Pages pages(true, setting.quickScan);
    EXPECT_EQ(pages.currentPage(), 0);
    // A changed setting does not move the current page; it is consulted again when showStartPage
    // runs.
    setting.quickScan.set(true);
    EXPECT_EQ(pages.currentPage(), 0);
    pages.showLogin();
    EXPECT_EQ(pages.currentPage(), 3);
    pages.showStartPage();
    EXPECT_EQ(pages.currentPage(), 1);
    EXPECT_EQ(pages.currentIndex(), 2);
}

} // namespace
} // namespace qov::model

#include "PagesTest.moc"
