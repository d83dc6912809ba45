#pragma once

// The DICOM servers configured on the device itself (negative ids), kept in a SQLite file
// and published whole on every change. Database work runs on a worker thread of its own.

#include "core/enums/types/NotificationEnums.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace qov {
class FunctionQueue;
} // namespace qov

namespace qov::model {

class LocalSettings : public QObject {
    Q_OBJECT
public:
    /// `confirm(question, detail)` answers whether the user agrees; it may be empty.
    LocalSettings(std::function<bool(QString, QString)> confirm,
                  const std::shared_ptr<FunctionQueue>& queue, const QString& path,
                  QObject* parent = nullptr);
    ~LocalSettings() override;

    /// The current list: null until the stored servers have been read.
    PropertyQt<cloud::DicomServersPtr>& dicomServers() { return servers_; }

signals:
    void newDicomServers(cloud::DicomServersPtr dicomServers);
    /// A server that cannot be saved (an AE title that no association would take, a
    /// database that refuses the row) is refused with an error.
    void notify(NotificationType type, QString message);

public slots:
    void addDicomStorageServer(int institution, QString ip, QString port, QString aeTitle,
                               int imageWidth, int imageHeight, QString scuAETitle);
    void addDicomWorklistServer(int institution, QString ip, QString port, QString scpAETitle,
                                QString scuAETitle);
    void removeServer(int id, bool confirmWithUser);

private:
    void addServer(cloud::DicomServer server);
    void onStoredServers(cloud::DicomServersPtr stored, std::int32_t lowestUnreadId);
    /// Takes back a server whose row could not be written.
    void onSaveFailed(std::int32_t id, QString aeTitle);

    std::function<bool(QString, QString)> confirm_;
    std::weak_ptr<const FunctionQueue> queue_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    PropertyQt<cloud::DicomServersPtr> servers_;
    /// Adds asked for before the stored list arrived, carried out once it has.
    std::vector<cloud::DicomServer> pendingAdds_;
    /// The lowest id of the stored rows that could not be read; 0 without such rows.
    std::int32_t lowestUnreadId_ = 0;
};

} // namespace qov::model
