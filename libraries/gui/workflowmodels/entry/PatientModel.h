#pragma once

// The editable patient demographics form: the patient fields of the workflow with the
// mandatory fields, the operator ID visibility and the worklists offered to the user.

#include "core/qt/PropertyQt.h"
#include "gui/workflowmodels/entry/FieldModel.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace qov {

class PatientModel : public FieldModel {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariant worklists READ worklists NOTIFY worklistsChanged)
    Q_PROPERTY(QVariant worklistServers READ worklistServers NOTIFY worklistServersChanged)

public:
    /// Follows both properties from their current values on.
    PatientModel(const PropertyQt<QStringList>& mandatoryFields,
                 const PropertyQt<bool>& operatorIdVisible, QObject* parent = nullptr);

    QString title() const { return title_; }
    QVariant worklists() const { return worklists_; }
    QVariant worklistServers() const { return worklistServers_; }

    void setWorklists(QVariant worklists);
    void setWorklistServers(QVariant servers);

public slots:
    void setMandatoryFields(QStringList mandatoryFields);
    void setOperatorIDVisibility(bool enable);

signals:
    /// Emitted by the user interface when the user picks a worklist item.
    void selectWorklist(QUuid itemID);
    void worklistsChanged(QVariant worklists);
    void worklistServersChanged(QVariant worklistServers);

protected:
    QVariant roleData(const FieldInfo& item, FieldModelRoles role) const override;

private:
    void announceAll(FieldModelRoles role);

    QString title_;
    QVariant worklists_;
    QVariant worklistServers_;
    QStringList mandatoryFields_;
    bool operatorIdVisible_ = false;
};

} // namespace qov
