#pragma once

// How many DICOM worklist servers the current institution has, and whether the last
// worklist requests to them failed or succeeded.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"

#include <QObject>
#include <QVariant>

#include <cstdint>
#include <map>

namespace qov {

class WorklistServers : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant institutionID READ institutionID NOTIFY institutionIDChanged)
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY hasFailureChanged)
    Q_PROPERTY(bool hasSuccess READ hasSuccess NOTIFY hasSuccessChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    WorklistServers(const PropertyQt<cloud::DicomServersPtr>& dicomServers,
                    const PropertyQt<cloud::MaybeID>& institutionID, QObject* parent = nullptr);
    ~WorklistServers() override;

    /// The institution's id as an int, invalid when none is set.
    QVariant institutionID() const;
    bool hasFailure() const { return hasFailure_; }
    bool hasSuccess() const { return hasSuccess_; }
    int count() const { return count_; }

signals:
    void institutionIDChanged(QVariant institutionID);
    void hasFailureChanged(bool hasFailure);
    void hasSuccessChanged(bool hasSuccess);
    void countChanged(int count);

public slots:
    /// Kept for good: a server that stops counting counts again, with this status, on return.
    void setStatus(std::int32_t serverID, bool success);
    void setDicomServers(cloud::DicomServersPtr dicomServers);
    /// Announces the id even when it is the same.
    void setInstitutionID(cloud::MaybeID institutionID);

private:
    bool counts(const cloud::DicomServer& server) const;
    int countServers() const;
    void refreshCount();
    void refreshFlags();

    cloud::DicomServersPtr dicomServers_;
    cloud::MaybeID institutionID_;
    bool hasFailure_ = false;
    bool hasSuccess_ = false;
    int count_ = 0;
    std::map<std::int32_t, bool> statuses_;
};

} // namespace qov
