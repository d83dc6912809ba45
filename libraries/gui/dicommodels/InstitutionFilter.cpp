/*
 * Copies the institution id at construction and then follows the property's signal. The row test
 * runs again only when the id really changes.
 */
#include "gui/dicommodels/InstitutionFilter.h"

namespace qov::model {

InstitutionFilter::InstitutionFilter(const PropertyQt<cloud::MaybeID>& institution,
                                     QAbstractItemModel* source, int role, QObject* parent)
    : QSortFilterProxyModel(parent), institutionID_(institution.get()) {
    cloud::registerCloudTypes();
    institution.connectByName(this, "setInstitutionID", {"cloud::MaybeID"});
    setSourceModel(source);
    setFilterRole(role);
}

InstitutionFilter::~InstitutionFilter() = default;

void InstitutionFilter::setInstitutionID(cloud::MaybeID institutionID) {
    if (institutionID == institutionID_) {
        return;
    }
    institutionID_ = institutionID;
    invalidateFilter();
}

bool InstitutionFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QVariant value = sourceModel()->index(sourceRow, 0, sourceParent).data(filterRole());
    bool ok = false;
    const int id = value.toInt(&ok);
    // With id 7 set, a value of 7 passes, while 8 or a value that is no number fails. With no id
    // set, just the values that don't convert pass.
    return ok ? institutionID_ && *institutionID_ == id : !institutionID_;
}

} // namespace qov::model

#include "moc_InstitutionFilter.cpp"
