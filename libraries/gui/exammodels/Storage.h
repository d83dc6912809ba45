#pragma once

// The storage page: one row per kind of data the application keeps (exam data, log files,
// demo scanners) with the space it uses and, where allowed, a way to clear it, and the free
// space of the application's data location. Sizes come back through the function queue.

#include "core/patient/IStorage.h"
#include "core/thread/FunctionQueue.h"

#include <QAbstractListModel>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace qov::log {
class Worker;
}
namespace qov::demo {
class Storage;
}

namespace qov::model {

enum class StorageRoles : int { displayText = 257, spaceUsed, optionID, canClear };

class Storage : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString spaceAvailable READ spaceAvailable NOTIFY spaceAvailableChanged)
public:
    using Action = std::function<void(const QUuid& id, Storage* model)>;

    Storage(const std::shared_ptr<FunctionQueue>& queue, patient::IStorage* examStore,
            log::Worker& logWorker, std::shared_ptr<const demo::Storage> demoStore,
            QObject* parent = nullptr);
    ~Storage() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QString spaceAvailable() const { return spaceAvailable_; }

    Q_INVOKABLE void deleteFiles(QUuid id);
    Q_INVOKABLE void refreshSpace();

    /// "1.5 GB": bytes in the unit that brings the number nearest to 10, 3 digits.
    static QString bytesText(qint64 bytes);

signals:
    void spaceAvailableChanged(QString spaceAvailable);
    void demoCinesRemoved();

private:
    struct Row {
        QUuid id;
        QString displayText;
        QString spaceUsed;
        Action size;
        Action clear;
    };

    const Row* rowOf(const QUuid& id) const;
    void sizeResult(const QUuid& id, qint64 bytes);
    template <class F>
    auto post(F f);

    std::shared_ptr<FunctionQueue> queue_;
    std::vector<Row> rows_;
    QString spaceAvailable_;
};

} // namespace qov::model
