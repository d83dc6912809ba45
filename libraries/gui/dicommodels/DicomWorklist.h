#pragma once

// The worklist items of every worklist server in one list; a delivery from a server
// replaces that server's items as a whole.

#include "core/exam/ExamMetaTypes.h"
#include "gui/dicommodels/WorklistRoles.h"
#include "gui/listmodel/Vector.h"

#include <QMetaType>
#include <QUuid>

#include <cstdint>
#include <memory>

namespace qov::model {

struct WorklistItem {
    QUuid itemID;
    std::int32_t serverID = 0;
    std::int32_t institutionID = 0;
    /// Points into the delivered list and keeps all of it alive.
    std::shared_ptr<const exam::FieldInfo> fieldInfo;
};

class DicomWorklist : public Vector<WorklistItem, dicom::WorklistRoles> {
    Q_OBJECT
public:
    explicit DicomWorklist(QObject* parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

signals:
    void itemSelected(QUuid examID, exam::FieldInfo fieldInfo);

public slots:
    void onWorklistItemsDownloaded(std::int32_t serverID, std::int32_t institutionID,
                                   exam::FieldInfoListPtr items);
    void selectItem(QUuid examID, QUuid id);

protected:
    QVariant roleData(const WorklistItem& item, dicom::WorklistRoles role) const override;
};

/// Registers the worklist types with Qt under the names signals use; once.
void registerWorklistTypes();

} // namespace qov::model
