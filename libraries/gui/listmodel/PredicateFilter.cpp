/*
 * Filters rows by handing one role's value in column 0 to the caller's test. The role and the test
 * are stored before the source is attached, since filterAcceptsRow reads both.
 */
#include "gui/listmodel/PredicateFilter.h"

#include "gui/listmodel/ValueFilter.h"

#include <utility>

namespace qov::model {

PredicateFilter::PredicateFilter(int role, QAbstractItemModel* source, Predicate predicate)
    : QSortFilterProxyModel(source), role_(role), predicate_(std::move(predicate)) {
    setSourceModel(source);
    setFilterRole(role_);
}

int PredicateFilter::sourceRow(int row) const {
    return sourceRowOf(*this, row);
}

bool PredicateFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    return predicate_(sourceModel()->index(sourceRow, 0, sourceParent).data(role_));
}

} // namespace qov::model
