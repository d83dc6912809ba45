/*
 * Keeps a permutation of the source's rows: rows_[k] is the source row shown at proxy row k. The
 * source's signals drive the handlers, which renumber, append or erase entries so that the
 * permutation keeps matching the source, without reordering what is already shown. Changes that
 * can upset the order end in checkOrder, which clears isSorted_. Only resort and a source reset
 * put the rows in order and set the flag again.
 */
#include "gui/listmodel/AnimatedSortProxy.h"

#include <algorithm>
#include <numeric>

namespace qov::model {

AnimatedSortProxy::AnimatedSortProxy(IsSortRole isSortRole, LessThan lessThan,
                                     QAbstractItemModel* source, QObject* parent)
    : QAbstractListModel(parent), isSortRole_(isSortRole), lessThan_(lessThan), source_(source) {
    buildRows();
    connect(source_, &QAbstractItemModel::dataChanged, this, &AnimatedSortProxy::onDataChanged);
    // beginResetModel runs as the source announces its reset, and onReset supplies the matching
    // endResetModel.
    connect(source_, &QAbstractItemModel::modelAboutToBeReset, this,
            &AnimatedSortProxy::beginResetModel);
    connect(source_, &QAbstractItemModel::modelReset, this, &AnimatedSortProxy::onReset);
    connect(source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &AnimatedSortProxy::onAboutToInsert);
    connect(source_, &QAbstractItemModel::rowsInserted, this, &AnimatedSortProxy::onInserted);
    connect(source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &AnimatedSortProxy::onAboutToRemove);
    connect(source_, &QAbstractItemModel::rowsRemoved, this, &AnimatedSortProxy::onRemoved);
    connect(source_, &QAbstractItemModel::rowsMoved, this, &AnimatedSortProxy::onMoved);
}

AnimatedSortProxy::~AnimatedSortProxy() = default;

int AnimatedSortProxy::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant AnimatedSortProxy::data(const QModelIndex& index, int role) const {
    if (index.column() != 0 || index.row() < 0 ||
        static_cast<std::size_t>(index.row()) >= rows_.size()) {
        return {};
    }
    return source_->data(source_->index(rows_[static_cast<std::size_t>(index.row())], 0), role);
}

QHash<int, QByteArray> AnimatedSortProxy::roleNames() const {
    return source_->roleNames();
}

bool AnimatedSortProxy::less(int a, int b) const {
    return lessThan_(source_, a, b);
}

void AnimatedSortProxy::buildRows() {
    rows_.resize(static_cast<std::size_t>(source_->rowCount()));
    std::iota(rows_.begin(), rows_.end(), 0);
    // std::sort promises no order among equal rows, unlike resort, which keeps the order they
    // have.
    std::sort(rows_.begin(), rows_.end(), [this](int a, int b) { return less(a, b); });
}

// Comparing neighbours is enough because the comparison is a strict weak order. Equal neighbours
// count as sorted. This only ever clears the flag: if a later change happens to restore the order,
// isSorted_ stays false until resort or a reset.
void AnimatedSortProxy::checkOrder() {
    if (!isSorted_) {
        return;
    }
    for (std::size_t k = 1; k < rows_.size(); ++k) {
        if (less(rows_[k], rows_[k - 1])) {
            isSorted_ = false;
            emit isSortedChanged(0);
            return;
        }
    }
}

void AnimatedSortProxy::setSorted() {
    if (!isSorted_) {
        isSorted_ = true;
        emit isSortedChanged(1);
    }
}

// Linear search for the proxy row that shows a source row, or -1 if there is none.
int AnimatedSortProxy::find(int sourceRow) const {
    const auto found = std::find(rows_.begin(), rows_.end(), sourceRow);
    return found == rows_.end() ? -1 : static_cast<int>(found - rows_.begin());
}

// An insertion sort: before step p the first p rows are in order, and row p is moved to its place
// among them. With keys 1, 3, 2 nothing happens at p = 1; at p = 2 the upper bound is 1, so row 2
// moves to row 1. A row already in place is skipped, because Qt refuses a move onto itself.
void AnimatedSortProxy::resort() {
    for (std::size_t p = 1; p < rows_.size(); ++p) {
        const int entry = rows_[p];
        // The upper bound keeps equal rows in their order.
        const auto position =
            std::upper_bound(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(p), entry,
                             [this](int a, int b) { return less(a, b); });
        const int j = static_cast<int>(position - rows_.begin());
        const int from = static_cast<int>(p);
        if (j == from) {
            continue;
        }
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), j);
        // Puts the entry at j and shifts those from j to from - 1 down by one, exactly the move
        // just announced.
        std::rotate(position, rows_.begin() + from, rows_.begin() + from + 1);
        endMoveRows();
    }
    setSorted();
}

void AnimatedSortProxy::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                      const QVector<int>& roles) {
    if (topLeft.column() != 0 || bottomRight.column() != 0 || topLeft.parent().isValid()) {
        return;
    }
    if (std::any_of(roles.begin(), roles.end(), isSortRole_)) {
        checkOrder();
    }
    // Neighbouring source rows may be far apart in the proxy, so each is announced on its own.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const int k = find(r);
        if (k >= 0) {
            const QModelIndex changed = index(k, 0);
            emit dataChanged(changed, changed, roles);
        }
    }
}

void AnimatedSortProxy::onReset() {
    // The rows must be rebuilt before endResetModel, since views read the model again at that
    // point.
    buildRows();
    endResetModel();
    setSorted();
}

void AnimatedSortProxy::onAboutToInsert(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) {
        return;
    }
    const int count = static_cast<int>(rows_.size());
    // New rows go to the end wherever the source inserts them. With five rows, an insertion at
    // source rows 2 to 3 is announced as proxy rows 5 to 6.
    beginInsertRows(QModelIndex(), count, count + (last - first));
}

void AnimatedSortProxy::onInserted(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) {
        return;
    }
    const int added = last - first + 1;
    // The old entries are renumbered before the new ones are appended, or the new ones would be
    // shifted too. Inserting rows 1 to 2 turns {2, 0, 1} into {4, 0, 3} and then {4, 0, 3, 1, 2}.
    for (int& entry : rows_) {
        if (entry >= first) {
            entry += added;
        }
    }
    for (int r = first; r <= last; ++r) {
        rows_.push_back(r);
    }
    endInsertRows();
    checkOrder();
}

// Erases the entries while the source still has the rows, one announced removal each, as they may
// be scattered. The remaining entries keep their old numbers, which stay valid until the source
// has removed the rows. Removing 1 to 2 from {3, 0, 2, 1} leaves {3, 0}, and onRemoved then makes
// it {1, 0}.
void AnimatedSortProxy::onAboutToRemove(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) {
        return;
    }
    for (int r = first; r <= last; ++r) {
        const int k = find(r);
        if (k >= 0) {
            beginRemoveRows(QModelIndex(), k, k);
            rows_.erase(rows_.begin() + k);
            endRemoveRows();
        }
    }
}

void AnimatedSortProxy::onRemoved(const QModelIndex& parent, int first, int last) {
    if (parent.isValid()) {
        return;
    }
    const int removed = last - first + 1;
    // No entry from first to last is left by now, so whatever is at or above first lay behind the
    // removed block.
    for (int& entry : rows_) {
        if (entry >= first) {
            entry -= removed;
        }
    }
    checkOrder();
}

// Renumbers the entries only: each proxy row still shows the same item, so nothing is announced to
// the views. The destination row counts as before the move, and the block lands in front of it.
// Moving rows 1 to 2 to row 5 turns 3 and 4 into 1 and 2, and 1 and 2 into 3 and 4. Moving rows 3
// to 4 to row 1 turns 1 and 2 into 3 and 4, and 3 and 4 into 1 and 2.
void AnimatedSortProxy::onMoved(const QModelIndex& parent, int start, int end,
                                const QModelIndex& destination, int row) {
    if (parent.isValid() || destination.isValid()) {
        return;
    }
    const int block = end - start + 1;
    for (int& entry : rows_) {
        if (row < start) {
            if (entry >= row && entry < start) {
                entry += block;
            } else if (entry >= start && entry <= end) {
                entry = row + (entry - start);
            }
        } else if (row > end) {
            if (entry > end && entry < row) {
                entry -= block;
            } else if (entry >= start && entry <= end) {
                entry = row - block + (entry - start);
            }
        }
    }
}

} // namespace qov::model

#include "moc_AnimatedSortProxy.cpp"
