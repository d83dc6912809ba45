#pragma once

#include <QSortFilterProxyModel>
#include <QVariant>

#include <functional>

class QAbstractItemModel;

namespace qov::model {

/// Keeps the source rows for which a test of one role's value holds. A child of its source.
class PredicateFilter : public QSortFilterProxyModel {
public:
    using Predicate = std::function<bool(const QVariant&)>;

    /// `predicate` is required.
    PredicateFilter(int role, QAbstractItemModel* source, Predicate predicate);

    /// The source row of a filtered row; -1 when `row` is not one.
    int sourceRow(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int role_;
    Predicate predicate_;
};

} // namespace qov::model
