#pragma once

// Keeps the rows of the current institution: those whose role value is its id, or, while
// there is none, those without an id.

#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"

#include <QSortFilterProxyModel>

namespace qov::model {

class InstitutionFilter : public QSortFilterProxyModel {
    Q_OBJECT

public:
    InstitutionFilter(const PropertyQt<cloud::MaybeID>& institution, QAbstractItemModel* source,
                      int role, QObject* parent = nullptr);
    ~InstitutionFilter() override;

public slots:
    void setInstitutionID(cloud::MaybeID institutionID);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    cloud::MaybeID institutionID_;
};

} // namespace qov::model
