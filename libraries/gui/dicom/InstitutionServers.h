#pragma once

// Every known DICOM server, with filtered views of one institution's storage or worklist
// servers, and the entry through which an exam is handed to a server for upload.

#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/dicommodels/DicomServerRoles.h"
#include "gui/listmodel/ConstVector.h"
#include "gui/listmodel/ValueFilter.h"

#include <QVariant>

#include <map>

namespace qov::dicom {

class InstitutionServers : public model::ConstVector<cloud::DicomServer, model::DicomServersRoles> {
    Q_OBJECT
public:
    explicit InstitutionServers(PropertyQt<cloud::DicomServersPtr>& servers,
                                QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    /// A view (QSortFilterProxyModel*) of the institution's servers of one kind, made once
    /// per institution; invalid without an institution.
    QVariant storageServers(cloud::MaybeID institutionID);
    QVariant worklistServers(cloud::MaybeID institutionID);

    /// dicomUpload with the server of that id, or serverNotFound.
    void requestUpload(ExamPtr exam, std::int32_t serverID);

signals:
    void dicomUpload(ExamPtr examPtr, cloud::DicomServer dicomServer);
    void serverNotFound(ExamPtr examPtr);

public slots:
    void setDicomServers(cloud::DicomServersPtr dicomServers);

protected:
    QVariant roleData(const cloud::DicomServer& item, model::DicomServersRoles role) const override;

private:
    QVariant view(model::ValueFilter* kind, std::map<std::int32_t, model::ValueFilter*>& cache,
                  const cloud::MaybeID& institutionID);

    model::ValueFilter* storage_;
    model::ValueFilter* worklist_;
    std::map<std::int32_t, model::ValueFilter*> storageViews_;
    std::map<std::int32_t, model::ValueFilter*> worklistViews_;
};

} // namespace qov::dicom
