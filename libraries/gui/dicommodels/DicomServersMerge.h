#pragma once

// The cloud's DICOM servers and the locally configured ones as one observable list.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"

#include <QObject>

namespace qov::model {

/// Local servers first, then the cloud's; either list alone is passed through as is.
cloud::DicomServersPtr mergeDicomServers(const cloud::DicomServersPtr& cloudServers,
                                         const cloud::DicomServersPtr& localServers);

class DicomServersMerge : public QObject {
    Q_OBJECT
public:
    DicomServersMerge(PropertyQt<cloud::DicomServersPtr>& cloudServers,
                      PropertyQt<cloud::DicomServersPtr>& localServers, QObject* parent = nullptr);

    /// The merged list, announced by dicomServersChanged.
    PropertyQt<cloud::DicomServersPtr>& dicomServers() { return merged_; }

signals:
    void dicomServersChanged(cloud::DicomServersPtr dicomServers);

public slots:
    void setCloudServers(cloud::DicomServersPtr cloud);
    void setLocalServers(cloud::DicomServersPtr local);

private:
    void update();

    cloud::DicomServersPtr cloud_;
    cloud::DicomServersPtr local_;
    PropertyQt<cloud::DicomServersPtr> merged_;
};

} // namespace qov::model
