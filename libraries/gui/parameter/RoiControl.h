#pragma once

// Owns an optional pre-scan region that it writes into the region parameters of a prefix,
// and follows the pre-scan metrics of the same prefix.

#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"

#include <QObject>

#include <boost/optional/optional.hpp>

#include <functional>

namespace qov::parameter {

class Watchers;

class RoiControl : public QObject {
    Q_OBJECT
public:
    RoiControl(Watchers& holder, const char* prefix, QObject* parent = nullptr);

    boost::optional<prescan::ROI> roi() const { return roi_; }
    const boost::optional<prescan::Metrics>& metrics() const { return metrics_; }
    bool active() const { return active_; }

    /// Signals and, while active, writes only a region that differs.
    void setRoi(const prescan::ROI& roi);
    /// Becoming active writes the current region.
    void setActive(bool active);

signals:
    void roiChanged();
    void metricsChanged();

private:
    /// A region read back means a new collection: the user's region no longer applies.
    void onParameterRoi(const boost::optional<prescan::ROI>&);
    void setMetrics(const prescan::Metrics& metrics);

    std::function<void()> writeParameters_;
    boost::optional<prescan::Metrics> metrics_;
    boost::optional<prescan::ROI> roi_;
    bool active_ = true;
};

} // namespace qov::parameter
