#pragma once

// Hides worklist items not scheduled for today, or whose modality is not ultrasound.

#include "core/qt/PropertyQt.h"

#include <QSortFilterProxyModel>

namespace qov::dicom {

class WorklistFilters : public QSortFilterProxyModel {
    Q_OBJECT
public:
    WorklistFilters(PropertyQt<bool>& todayOnly, PropertyQt<bool>& usModalityOnly,
                    QAbstractItemModel* source, QObject* parent = nullptr);

public slots:
    void setTodayOnly(bool onOff);
    void setUsModalityOnly(bool onOff);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool todayOnly_;
    bool usModalityOnly_;
};

} // namespace qov::dicom
