#pragma once

// A read-only list model over an immutable vector shared with the object that made it.

#include "gui/listmodel/Vector.h"

#include <QAbstractListModel>
#include <QModelIndex>
#include <QVariant>

#include <memory>
#include <utility>
#include <vector>

namespace qov::model {

template <class Item, class Roles>
class ConstVector : public QAbstractListModel {
public:
    using ItemType = Item;
    using RolesType = Roles;
    using Items = std::shared_ptr<const std::vector<Item>>;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() || !items ? 0 : static_cast<int>(items->size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!items || !detail::isRowOf(index, items->size())) {
            return {};
        }
        return roleData((*items)[static_cast<std::size_t>(index.row())], static_cast<Roles>(role));
    }

protected:
    virtual QVariant roleData(const Item& item, Roles role) const = 0;

    /// Takes the new vector (empty: no rows) with a model reset; the old share is released
    /// inside the reset.
    void setItems(Items newItems) {
        beginResetModel();
        items = std::move(newItems);
        endResetModel();
    }

    Items items;
};

} // namespace qov::model
