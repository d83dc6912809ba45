#pragma once

// Keeps the worklists of the current institution fresh: while the institution has a
// worklist server it asks for a download, again 5 s after a query without success, and
// 120 s after a success or at once when a setting changes.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"

#include <QObject>

#include <cstdint>

class QState;
class QStateMachine;

namespace qov::dicom {

struct WorklistIntervals {
    int retryMs = 5000;
    int refreshMs = 120000;
};

class EnsureWorklists : public QObject {
    Q_OBJECT
public:
    EnsureWorklists(PropertyQt<cloud::DicomServersPtr>& servers,
                    PropertyQt<cloud::MaybeID>& institutionID, QObject* parent = nullptr,
                    WorklistIntervals intervals = {});

    /// A download made with these settings succeeded; ignored unless they are current.
    void onDownloadSucceeded(std::int32_t institutionID, bool todayOnly, bool usModalityOnly);

    /// True while a download is asked for or retried (the state's active flag).
    PropertyQt<bool> isDownloading() const;

    bool hasWorklists() const { return hasWorklists_; }

signals:
    void hasWorklistsChanged(bool hasWorklists);
    void settingsChanged();
    void downloadSucceeded();
    void queryFinished();
    void downloadWorklists(std::int32_t institutionID, bool todayOnly, bool usModalityOnly);

public slots:
    void setTodayOnly(bool todayOnly);
    void setUsModalityOnly(bool usModalityOnly);
    void setQuerying(bool querying);
    void setDicomServers(cloud::DicomServersPtr dicomServers);
    void setInstitutionID(cloud::MaybeID institutionID);

private:
    bool computeHasWorklists() const;
    void updateHasWorklists();
    void startDownload();

    cloud::DicomServersPtr servers_;
    cloud::MaybeID institutionID_;
    bool todayOnly_ = false;
    bool usModalityOnly_ = false;
    bool hasWorklists_ = false;
    QStateMachine* machine_;
    QState* downloading_ = nullptr;
};

} // namespace qov::dicom
