/*
 * Holds the user's optional pre-scan region and the latest metrics of one prefix. A region set
 * here goes out through the producer, while one arriving from the parameters clears it. Metrics
 * only flow inwards.
 */
#include "gui/parameter/RoiControl.h"

#include "core/thread/WeakFunctionDirect.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/detail/FactoryRecords.h"

#include <string>

namespace qov::parameter {

RoiControl::RoiControl(Watchers& holder, const char* prefix, QObject* parent) : QObject(parent) {
    const std::string name(prefix);
    writeParameters_ = holder.addProducer(makeProducer(
        MaybeProduce<prescan::ROI>(WeakFunctionDirect(this, &RoiControl::roi)),
        Consume<prescan::ROI>(WeakFunctionDirect(this, &RoiControl::onParameterRoi)), name));
    holder.addNotifier(makeNotifier(
        RecordCallback<prescan::Metrics>(WeakFunctionDirect(this, &RoiControl::setMetrics)), name));
}

// While inactive the region is still kept and signalled; setActive(true) writes it later.
void RoiControl::setRoi(const prescan::ROI& roi) {
    if (roi_ && *roi_ == roi) {
        return;
    }
    roi_ = roi;
    emit roiChanged();
    if (active_) {
        writeParameters_();
    }
}

void RoiControl::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    if (active_) {
        writeParameters_();
    }
}

// Only the arrival counts, not the value. After the reset roi() gives none, and a second arrival
// finds nothing to clear and stays silent.
void RoiControl::onParameterRoi(const boost::optional<prescan::ROI>&) {
    if (!roi_) {
        return;
    }
    roi_ = boost::none;
    emit roiChanged();
}

void RoiControl::setMetrics(const prescan::Metrics& metrics) {
    // Exact comparison: a NaN field always counts as a change.
    if (metrics_ && *metrics_ == metrics) {
        return;
    }
    metrics_ = metrics;
    emit metricsChanged();
}

} // namespace qov::parameter

#include "moc_RoiControl.cpp"
