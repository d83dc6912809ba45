#pragma once

// Shared by the list-model tests: Qt's model checks and a recorder of model signals in the
// order they come.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>
#include <QStringList>

#include <memory>
#include <utility>

namespace qov::test {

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
