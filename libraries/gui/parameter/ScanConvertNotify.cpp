/*
 * Keeps the last scan conversion that the notifier delivered and signals only when a new one
 * differs.
 */
#include "gui/parameter/ScanConvertNotify.h"

#include "core/thread/WeakFunctionDirect.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/detail/FactoryRecords.h"

#include <QPointF>

namespace qov::parameter {

ScanConvertNotify::ScanConvertNotify(Watchers& holder, QObject* parent) : QObject(parent) {
    holder.addNotifier(makeNotifier(
        RecordCallback<ScanConvert>(WeakFunctionDirect(this, &ScanConvertNotify::setScanConvert))));
}

// A conversion that counts as the same is not stored, so small origin shifts are measured against
// the last accepted one.
void ScanConvertNotify::setScanConvert(const ScanConvert& next) {
    const bool same =
        next.pixelSize == scanConvert_.pixelSize &&
        QPointF(next.originX, next.originY) == QPointF(scanConvert_.originX, scanConvert_.originY);
    if (same) {
        return;
    }
    scanConvert_ = next;
    emit scanConvertChanged();
}

} // namespace qov::parameter

#include "moc_ScanConvertNotify.cpp"
