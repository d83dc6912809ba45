/*
 * Adds to the general field form what only the patient page needs: mandatory flags, the visibility
 * of one field and the worklist data. Two properties are read once at construction and then
 * followed through slots. Each setter ignores an equal value, otherwise stores the new one and
 * then notifies the user interface.
 */
#include "gui/workflowmodels/entry/PatientModel.h"

#include <QUuid>

namespace qov {

PatientModel::PatientModel(const PropertyQt<QStringList>& mandatoryFields,
                           const PropertyQt<bool>& operatorIdVisible, QObject* parent)
    : FieldModel(exam::FieldCategory::patient, boost::none, parent),
      title_(tr("Patient Demographics")), mandatoryFields_(mandatoryFields.get()),
      operatorIdVisible_(operatorIdVisible.get()) {
    // The slots are given by name as text, so renaming one or changing its parameter type needs
    // the same change here.
    mandatoryFields.connectByName(this, "setMandatoryFields", {"QStringList"});
    operatorIdVisible.connectByName(this, "setOperatorIDVisibility", {"bool"});
}

QVariant PatientModel::roleData(const FieldInfo& item, FieldModelRoles role) const {
    if (role == isMandatoryRole) {
        return mandatoryFields_.contains(item.mainTag);
    }
    if (role == isVisibleRole && item.mainTag == QLatin1String("operator id")) {
        return operatorIdVisible_;
    }
    return FieldModel::roleData(item, role);
}

void PatientModel::announceAll(FieldModelRoles role) {
    // An empty form has no last row: the range would end at row -1.
    if (!items.empty()) {
        emit dataChanged(index(0, 0), index(static_cast<int>(items.size()) - 1, 0), {role});
    }
}

void PatientModel::setMandatoryFields(QStringList mandatoryFields) {
    if (mandatoryFields == mandatoryFields_) {
        return;
    }
    // Stored before the announcement, because views respond to dataChanged by reading the role
    // again, and roleData answers from this member.
    mandatoryFields_ = std::move(mandatoryFields);
    announceAll(isMandatoryRole);
}

void PatientModel::setOperatorIDVisibility(bool enable) {
    if (enable == operatorIdVisible_) {
        return;
    }
    operatorIdVisible_ = enable;
    announceAll(isVisibleRole);
}

void PatientModel::setWorklists(QVariant worklists) {
    if (worklists == worklists_) {
        return;
    }
    worklists_ = std::move(worklists);
    emit worklistsChanged(worklists_);
}

void PatientModel::setWorklistServers(QVariant servers) {
    if (servers == worklistServers_) {
        return;
    }
    worklistServers_ = std::move(servers);
    emit worklistServersChanged(worklistServers_);
}

} // namespace qov

#include "moc_PatientModel.cpp"
