/*
 * Filters rows by comparing one role's value in column 0 with a stored value, and maps filtered
 * rows back to source rows, a mapping PredicateFilter uses too.
 */
#include "gui/listmodel/ValueFilter.h"

#include "gui/listmodel/MenuRoles.h"

#include <QAbstractListModel>

#include <utility>

namespace qov::model {

int sourceRowOf(const QSortFilterProxyModel& proxy, int row) {
    // The bounds are those of the filtered list: with b and d kept from a b c d, row 1 gives 3 and
    // row 2 gives -1.
    if (row < 0 || row >= proxy.rowCount()) {
        return -1;
    }
    return proxy.mapToSource(proxy.index(row, 0)).row();
}

ValueFilter::ValueFilter(int role, QVariant value, QAbstractItemModel* source)
    : QSortFilterProxyModel(source), role_(role), value_(std::move(value)) {
    setSourceModel(source);
    setFilterRole(role_);
}

ValueFilter* ValueFilter::create(QAbstractListModel* source) {
    return new ValueFilter(static_cast<int>(workflow::MenuRolesEnum::visible), QVariant(true),
                           source);
}

int ValueFilter::sourceRow(int row) const {
    return sourceRowOf(*this, row);
}

bool ValueFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return sourceModel()->index(sourceRow, 0, sourceParent).data(role_) == value_;
}

} // namespace qov::model
