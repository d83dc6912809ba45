#pragma once

// The current institution's DICOM storage servers, each selectable, preselected from the
// servers chosen last time. When an exam completes it asks for one upload per selected
// server and records the selection as the institution's history.

#include "core/exam/Exam.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/dicom/ServerHistory.h"
#include "gui/dicommodels/DicomServerRoles.h"
#include "gui/listmodel/Vector.h"

#include <cstdint>
#include <map>

namespace qov {

struct SelectableServer : cloud::DicomServer {
    bool selected = false;
};

class DicomSelections : public model::Vector<SelectableServer, model::DicomServersRoles> {
    Q_OBJECT

public:
    using History = std::map<std::int32_t, dicom::ServerHistory>;

    DicomSelections(const PropertyQt<cloud::DicomServersPtr>& servers,
                    const PropertyQt<cloud::MaybeID>& institutionID, History history,
                    QObject* parent = nullptr);
    ~DicomSelections() override;

    QHash<int, QByteArray> roleNames() const override;

    Q_INVOKABLE bool isSelected(int serverID) const;
    Q_INVOKABLE void toggleDicomServer(int serverID, bool isChecked);

    const History& history() const { return history_; }

public slots:
    /// Rows of servers still listed for the same institution keep their selection; new rows,
    /// and every row after the institution changes, take it from the history.
    void setDicomServers(cloud::DicomServersPtr dicomServers);
    void setInstitutionID(cloud::MaybeID institutionID);
    void onExamCompleted(ExamPtr examPtr);

signals:
    void uploadExam(ExamPtr examPtr, cloud::DicomServer servers);
    void clearDicomServers(std::int32_t institutionID);
    void upateDicomServers(std::int32_t institutionID, dicom::ServerHistory choices);

protected:
    QVariant roleData(const SelectableServer& item, model::DicomServersRoles role) const override;

private:
    std::vector<SelectableServer> selectable() const;
    void refresh();

    cloud::DicomServersPtr servers_;
    cloud::MaybeID institutionID_;
    History history_;
    /// The institution the rows were built for.
    cloud::MaybeID rowsInstitution_;
};

} // namespace qov
