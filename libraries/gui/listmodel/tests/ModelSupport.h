#pragma once

// Shared by the list-model tests: a small keyed list model and a recorder of model signals
// in the order they come.

#include "gui/listmodel/Vector.h"

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>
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

inline std::vector<Entry> entries(const QString& keys) {
    std::vector<Entry> result;
    for (const QString& key : keys.split(' ', Qt::SkipEmptyParts)) {
        const QStringList parts = key.split('=');
        result.push_back({parts.at(0), parts.value(1, parts.at(0))});
    }
    return result;
}

/// Every row signal of a model as text: "insert 1..2", "remove 0..1", "change 3 [258]",
/// "move 2 to 0", "reset".
class SignalLog : public QObject {
public:
    explicit SignalLog(QAbstractItemModel* model) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int f, int l) { add("insert", f, l); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int f, int l) { add("remove", f, l); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& a, const QModelIndex& b, const QVector<int>& roles) {
                    QStringList names;
                    for (int role : roles) {
                        names << QString::number(role);
                    }
                    const QString rows = a.row() == b.row()
                                             ? QString::number(a.row())
                                             : QString("%1..%2").arg(a.row()).arg(b.row());
                    events << QString("change %1 [%2]").arg(rows, names.join(','));
                });
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex&, int f, int l, const QModelIndex&, int to) {
                    events << QString("move %1..%2 to %3").arg(f).arg(l).arg(to);
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { events << "reset"; });
    }

    QStringList take() { return std::exchange(events, {}); }

    QStringList events;

private:
    void add(const char* what, int first, int last) {
        events << (first == last ? QString("%1 %2").arg(what).arg(first)
                                 : QString("%1 %2..%3").arg(what).arg(first).arg(last));
    }
};

/// Qt's model checks, aborting the test program on a violation.
inline std::unique_ptr<QAbstractItemModelTester> checkModel(QAbstractItemModel* model) {
    return std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

} // namespace qov::test
