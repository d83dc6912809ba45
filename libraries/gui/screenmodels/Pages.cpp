/*
 * Offers a fixed table of pages as a list model and tracks the current page both as a number and
 * as a row. After construction the page changes only through `setCurrentPage`, which the login and
 * start page helpers also use and which derives the row from the number. The order of the table
 * decides the rows, so reordering it changes what `currentIndex` refers to.
 */
#include "gui/screenmodels/Pages.h"

#include "core/enums/types/TopLevelPageEnums.h"
#include "gui/records/QtEnums.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>

namespace qov::model {

namespace {

struct PageRow {
    TopLevelPage page;
    const char* file;
};

constexpr std::array<PageRow, 4> pageRows{{
    {TopLevelPage::login, "login.qml"},
    {TopLevelPage::home, "home.qml"},
    {TopLevelPage::scanning, "scanning.qml"},
    {TopLevelPage::listen, "listen.qml"},
}};

// One past the last row, 4 here, serves both as the row count and as the mark for no page.
constexpr int noPageRow = static_cast<int>(pageRows.size());

/// The row of a page kind; `noPageRow` for a number that is none.
int rowOf(int page) {
    const TopLevelPage kind = fromQt<TopLevelPage>(static_cast<std::uint32_t>(page));
    const auto found = std::find_if(pageRows.begin(), pageRows.end(),
                                    [kind](const PageRow& row) { return row.page == kind; });
    // An unmatched search ends at `end()`, whose distance from the start is exactly `noPageRow`.
    return static_cast<int>(found - pageRows.begin());
}

} // namespace

// Members are initialised in declaration order: `startPage()` reads `quickScan_`, and the row is
// taken from `currentPage_`, so the order in the class must stay.
Pages::Pages(bool toStartPage, const PropertyQt<bool>& quickScan, QObject* parent)
    : QAbstractListModel(parent), quickScan_(quickScan.get()),
      currentPage_(this, &Pages::currentPageChanged,
                   toStartPage ? startPage() : int(TopLevelPage::login)),
      currentIndex_(rowOf(currentPage_.get())) {
    quickScan.connect(this, "setQuickScan", {QByteArrayLiteral("bool")});
}

Pages::~Pages() = default;

int Pages::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : noPageRow;
}

QVariant Pages::data(const QModelIndex& index, int role) const {
    if (index.column() != 0 || index.row() < 0 || index.row() >= noPageRow) {
        return {};
    }
    const PageRow& row = pageRows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case pageFileRole:
        return QString::fromLatin1(row.file);
    case showWorksheetButtonRole:
        return row.page == TopLevelPage::scanning;
    case showProbeStatusRole:
        return row.page == TopLevelPage::home || row.page == TopLevelPage::scanning;
    default:
        return {};
    }
}

QHash<int, QByteArray> Pages::roleNames() const {
    return {{pageFileRole, "pageFile"},
            {showWorksheetButtonRole, "showWorksheetButton"},
            {showProbeStatusRole, "showProbeStatus"}};
}

int Pages::startPage() const {
    return int(quickScan_ ? TopLevelPage::scanning : TopLevelPage::home);
}

void Pages::setCurrentPage(int page) {
    if (!currentPage_.set(page)) {
        return;
    }
    // Two numbers that are both no page share row 4, so the page can change while the row does
    // not.
    const int index = rowOf(page);
    if (index != currentIndex_) {
        currentIndex_ = index;
        emit currentIndexChanged(currentIndex_);
    }
}

void Pages::setQuickScan(bool quickScan) {
    quickScan_ = quickScan;
}

void Pages::showStartPage() {
    setCurrentPage(startPage());
}

void Pages::showLogin() {
    setCurrentPage(int(TopLevelPage::login));
}

} // namespace qov::model

#include "moc_Pages.cpp"
