#pragma once

// The base of the application's list models: rows are plain item records held by value, and
// every change of them goes through one of the operations below, which emit the model
// signals for it.

#include "gui/listmodel/MenuRoles.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QVariant>
#include <QVector>

#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace qov::model {

namespace detail {

/// Whether `index` names one of `count` rows in column 0.
inline bool isRowOf(const QModelIndex& index, std::size_t count) noexcept {
    return index.column() == 0 && index.row() >= 0 && static_cast<std::size_t>(index.row()) < count;
}

} // namespace detail

/// A derived model implements `roleData` (an invalid QVariant for a role it does not know)
/// and `roleNames`; models over `workflow::MenuRolesEnum` get `toolRoleNames` here.
template <class Item, class Roles>
class Vector : public QAbstractListModel {
public:
    using ItemType = Item;
    using RolesType = Roles;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!detail::isRowOf(index, items.size())) {
            return {};
        }
        return roleData(items[static_cast<std::size_t>(index.row())], static_cast<Roles>(role));
    }

    QHash<int, QByteArray> roleNames() const override {
        if constexpr (std::is_same_v<Roles, workflow::MenuRolesEnum>) {
            return toolRoleNames();
        } else {
            return QAbstractListModel::roleNames();
        }
    }

protected:
    virtual QVariant roleData(const Item& item, Roles role) const = 0;

    /// Replaces every row with a model reset.
    void setItems(std::vector<Item> newItems) {
        beginResetModel();
        items = std::move(newItems);
        endResetModel();
    }

    /// Positional update: `applyChanges(Item&, const Value&)` copies what differs and returns
    /// its roles; rows beyond the shorter side are appended with `makeItem(const Value&)` or
    /// removed, each in one step.
    template <class Values, class Apply, class Make>
    void updateItems(const Values& values, Apply&& applyChanges, Make&& makeItem) {
        const std::size_t stored = items.size();
        const std::size_t count = static_cast<std::size_t>(std::size(values));
        auto value = std::begin(values);
        for (std::size_t k = 0; k < stored && k < count; ++k, ++value) {
            const QVector<int> roles = applyChanges(items[k], *value);
            if (!roles.isEmpty()) {
                notifyChanged(static_cast<int>(k), roles);
            }
        }
        if (count > stored) {
            beginInsertRows(QModelIndex(), static_cast<int>(stored), static_cast<int>(count - 1));
            items.reserve(count);
            for (; value != std::end(values); ++value) {
                items.push_back(makeItem(*value));
            }
            endInsertRows();
        } else if (stored > count) {
            removeItems(static_cast<int>(count), static_cast<int>(stored - 1));
        }
    }

    /// Keyed merge: afterwards the rows equal `newItems`, in order, repeated keys included.
    /// New item i is looked for among the stored rows from row i on (rows before i already
    /// hold new items 0 .. i - 1); the rows it jumps over are removed and come back as
    /// insertions where the new list names them. `isSame(stored, fresh)` tells one entity,
    /// `changedRoles(stored, fresh)` the roles that differ.
    template <class IsSame, class ChangedRoles>
    void mergeItems(std::vector<Item> newItems, IsSame&& isSame, ChangedRoles&& changedRoles) {
        const std::size_t count = newItems.size();
        for (std::size_t i = 0; i < count; ++i) {
            Item& fresh = newItems[i];
            std::size_t found = i;
            while (found < items.size() && !isSame(items[found], fresh)) {
                ++found;
            }
            if (found == items.size()) {
                insertItem(static_cast<int>(i), std::move(fresh));
                continue;
            }
            const QVector<int> roles = changedRoles(items[found], fresh);
            if (!roles.isEmpty()) {
                replaceItem(static_cast<int>(found), std::move(fresh), roles);
            }
            if (found > i) {
                removeItems(static_cast<int>(i), static_cast<int>(found - 1));
            }
        }
        if (items.size() > count) {
            removeItems(static_cast<int>(count), static_cast<int>(items.size() - 1));
        }
    }

    /// The first row that `isSame` finds takes the item; without one it is appended.
    template <class IsSame, class ChangedRoles>
    void addOrUpdate(Item item, IsSame&& isSame, ChangedRoles&& changedRoles) {
        for (std::size_t m = 0; m < items.size(); ++m) {
            if (isSame(items[m], item)) {
                const QVector<int> roles = changedRoles(items[m], item);
                items[m] = std::move(item);
                if (!roles.isEmpty()) {
                    notifyChanged(static_cast<int>(m), roles);
                }
                return;
            }
        }
        appendItem(std::move(item));
    }

    void insertItem(int row, Item item) {
        beginInsertRows(QModelIndex(), row, row);
        items.insert(items.begin() + row, std::move(item));
        endInsertRows();
    }

    void appendItem(Item item) { insertItem(static_cast<int>(items.size()), std::move(item)); }

    /// Rows first .. last, in one removal.
    void removeItems(int first, int last) {
        beginRemoveRows(QModelIndex(), first, last);
        items.erase(items.begin() + first, items.begin() + last + 1);
        endRemoveRows();
    }

    /// Stores `item` at `row` and reports `roles` as changed there.
    void replaceItem(int row, Item item, const QVector<int>& roles) {
        items[static_cast<std::size_t>(row)] = std::move(item);
        notifyChanged(row, roles);
    }

    /// Reports an in-place change of `row` already made to `items`.
    void notifyChanged(int row, const QVector<int>& roles) {
        const QModelIndex changed = index(row, 0);
        emit dataChanged(changed, changed, roles);
    }

    std::vector<Item> items;
};

} // namespace qov::model
