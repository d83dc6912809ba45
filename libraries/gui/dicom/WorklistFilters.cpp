/*
 * Filters a worklist model by two switches that mirror user properties. The constructor copies
 * their current values and subscribes the setters; a setter that sees a real change makes the
 * proxy judge its rows again.
 */
#include "gui/dicom/WorklistFilters.h"

#include "gui/dicommodels/WorklistRoles.h"

#include <QDate>

namespace qov::dicom {

WorklistFilters::WorklistFilters(PropertyQt<bool>& todayOnly, PropertyQt<bool>& usModalityOnly,
                                 QAbstractItemModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), todayOnly_(todayOnly.get()),
      usModalityOnly_(usModalityOnly.get()) {
    setSourceModel(source);
    // Slots are given by name, so renaming one means changing the string too.
    todayOnly.connectByName(this, "setTodayOnly");
    usModalityOnly.connectByName(this, "setUsModalityOnly");
}

void WorklistFilters::setTodayOnly(bool onOff) {
    if (todayOnly_ != onOff) {
        todayOnly_ = onOff;
        invalidateFilter();
    }
}

void WorklistFilters::setUsModalityOnly(bool onOff) {
    if (usModalityOnly_ != onOff) {
        usModalityOnly_ = onOff;
        invalidateFilter();
    }
}

bool WorklistFilters::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    if (todayOnly_) {
        // Today is read whenever a row is judged; midnight alone triggers nothing.
        const QDate date = index.data(int(WorklistRoles::scheduledDate)).toDate();
        if (!date.isValid() || date != QDate::currentDate()) {
            return false;
        }
    }
    // The comparison is exact: "us" or an empty modality is hidden.
    if (usModalityOnly_ && index.data(int(WorklistRoles::modality)).toString() != "US") {
        return false;
    }
    return true;
}

} // namespace qov::dicom

#include "moc_WorklistFilters.cpp"
