/*
 * Gives the tests rows of key and value texts, and makes protected operations of Vector public so
 * that they can be called directly. entries() turns a short string into rows, and keys() turns the
 * model's rows back into text for comparison.
 */
#pragma once

// Shared by the list-model tests: a small keyed list model.

#include "core/testsupport/ModelLog.h"
#include "gui/listmodel/Vector.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

namespace qov::test {

struct Entry {
    QString key;
    QString value;
};

// 257 is Qt::UserRole + 1, the number at which MenuRolesEnum starts too; value is therefore the
// 258 seen in logged changes.
enum class EntryRoles : int { key = 257, value };

class EntryModel : public model::Vector<Entry, EntryRoles> {
public:
    using QAbstractItemModel::beginMoveRows;
    using QAbstractItemModel::endMoveRows;
    using Vector::addOrUpdate;
    using Vector::appendItem;
    using Vector::insertItem;
    using Vector::items;
    using Vector::removeItems;
    using Vector::setItems;
    using Vector::updateItems;

    /// Any cell, even outside the list's one column.
    QModelIndex cell(int row, int column) const { return createIndex(row, column); }

    void merge(std::vector<Entry> entries) { mergeItems(std::move(entries), isSame, changedRoles); }
    void addOrUpdate(Entry entry) { Vector::addOrUpdate(std::move(entry), isSame, changedRoles); }

    QStringList keys() const {
        QStringList result;
        for (const Entry& entry : items) {
            result << entry.key + "=" + entry.value;
        }
        return result;
    }

    static bool isSame(const Entry& a, const Entry& b) { return a.key == b.key; }
    // The key is left out because isSame has already matched it, so value is the one role that can
    // differ.
    static QVector<int> changedRoles(const Entry& a, const Entry& b) {
        return a.value == b.value ? QVector<int>{} : QVector<int>{int(EntryRoles::value)};
    }

    QHash<int, QByteArray> roleNames() const override {
        return {{int(EntryRoles::key), "key"}, {int(EntryRoles::value), "value"}};
    }

protected:
    QVariant roleData(const Entry& entry, EntryRoles role) const override {
        switch (role) {
        case EntryRoles::key:
            return entry.key;
        case EntryRoles::value:
            return entry.value;
        }
        return {};
    }
};

// Splits at blanks: "A B=x" gives A=A and B=x, since a part without "=" uses its key as the value
// too. An empty text gives no rows.
inline std::vector<Entry> entries(const QString& keys) {
    std::vector<Entry> result;
    for (const QString& key : keys.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = key.split('=');
        result.push_back({parts.at(0), parts.value(1, parts.at(0))});
    }
    return result;
}

} // namespace qov::test
