#pragma once

// Shared by the model tests: Qt's model checks and a recorder of row signals in order.

#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QObject>
#include <QStringList>

#include <memory>
#include <utility>

namespace qov::test {

/// Qt's model checks, aborting the test program on a violation.
inline std::unique_ptr<QAbstractItemModelTester> checkModel(QAbstractItemModel* model) {
    return std::make_unique<QAbstractItemModelTester>(
        model, QAbstractItemModelTester::FailureReportingMode::Fatal);
}

/// Row signals as text: "insert 1", "remove 0", "change 3 [258]", "reset".
class SignalLog : public QObject {
public:
    explicit SignalLog(QAbstractItemModel* model) {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex&, int f, int l) { add("insert", f, l); });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex&, int f, int l) { add("remove", f, l); });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& a, const QModelIndex&, const QVector<int>& roles) {
                    QStringList names;
                    for (int role : roles) {
                        names << QString::number(role);
                    }
                    events << QString("change %1 [%2]").arg(a.row()).arg(names.join(','));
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

} // namespace qov::test
