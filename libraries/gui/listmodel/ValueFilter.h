#pragma once

#include <QSortFilterProxyModel>
#include <QVariant>

class QAbstractItemModel;
class QAbstractListModel;

namespace qov::model {

/// Keeps the source rows whose value in one role equals a fixed value. A child of its source.
class ValueFilter : public QSortFilterProxyModel {
public:
    ValueFilter(int role, QVariant value, QAbstractItemModel* source);

    /// The visible entries of a menu-like list: role 262 ("visible") equal to true.
    static ValueFilter* create(QAbstractListModel* source);

    /// The source row of a filtered row; -1 when `row` is not one.
    int sourceRow(int row) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int role_;
    QVariant value_;
};

/// The source row of row `row` of `proxy`; -1 when there is no such row.
int sourceRowOf(const QSortFilterProxyModel& proxy, int row);

} // namespace qov::model
