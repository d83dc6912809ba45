/*
 * Narrows a source model to the rows where a searched role contains the typed text. filter() hands
 * the base class an escaped, case-insensitive pattern, which makes it filter again;
 * filterAcceptsRow picks the columns to look at and leaves the roles to matches().
 */
#include "gui/listmodel/MultiRolesFilter.h"

#include "gui/listmodel/MetaTypes.h"

#include <QRegularExpression>

#include <utility>

namespace qov::model {

MultiRolesFilter::MultiRolesFilter(QObject* parent) : QSortFilterProxyModel(parent) {
    registerListModelTypes();
}

void MultiRolesFilter::filter(QString filterString) {
    const QString trimmed = filterString.trimmed();
    if (filterString_ != trimmed) {
        filterString_ = filterString;
        emit filterStringChanged(filterString_);
    }
    if (filterString.isEmpty()) {
        setFilterRegularExpression(QRegularExpression());
        return;
    }
    // Typed text is searched for literally: "a.c" must not match "abc".
    setFilterRegularExpression(QRegularExpression(QRegularExpression::escape(trimmed),
                                                  QRegularExpression::CaseInsensitiveOption));
    setFilterCaseSensitivity(Qt::CaseInsensitive);
}

void MultiRolesFilter::setFilterRoles(QVector<int> roles) {
    if (roles == filterRoles_) {
        return;
    }
    filterRoles_ = std::move(roles);
    // The pattern has not changed, so the base class would not filter again by itself.
    invalidateFilter();
}

bool MultiRolesFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QRegularExpression pattern = filterRegularExpression();
    // Tested before the roles, so that an empty search shows rows even when the role list is
    // empty.
    if (pattern.pattern().isEmpty()) {
        return true;
    }
    const QAbstractItemModel* source = sourceModel();
    const int keyColumn = filterKeyColumn();
    if (keyColumn != -1) {
        const QModelIndex index = source->index(sourceRow, keyColumn, sourceParent);
        // A key column the source does not have gives an invalid index, which keeps the row.
        return !index.isValid() || matches(index, pattern);
    }
    // With key column -1, a match in one column is enough.
    const int columns = source->columnCount(sourceParent);
    for (int column = 0; column < columns; ++column) {
        if (matches(source->index(sourceRow, column, sourceParent), pattern)) {
            return true;
        }
    }
    return false;
}

bool MultiRolesFilter::matches(const QModelIndex& index, const QRegularExpression& pattern) const {
    for (const int role : filterRoles_) {
        if (pattern.match(index.data(role).toString()).hasMatch()) {
            return true;
        }
    }
    return false;
}

} // namespace qov::model

#include "moc_MultiRolesFilter.cpp"
