/*
 * Holds a steering angle that is kept within the range the parameters report. Angles from the user
 * and from a linked collection both pass through constrain, and a new range fits the current angle
 * again. User changes are signalled and, while active, written.
 */
#include "gui/parameter/SteerControl.h"

#include "core/thread/WeakFunctionDirect.h"
#include "gui/parameter/Watchers.h"
#include "gui/parameter/detail/FactoryRecords.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace qov::parameter {

SteerControl::SteerControl(Watchers& holder, const char* prefix, QObject* parent)
    : QObject(parent) {
    const std::string name(prefix);
    writeParameters_ = holder.addProducer(makeProducer(
        Produce<prescan::Steer>(WeakFunctionDirect(this, &SteerControl::steer)),
        Consume<prescan::Steer>(WeakFunctionDirect(this, &SteerControl::onParameterSteer)), name));
    holder.addRangeNotifier(makeSteerRangeNotifier(
        RangeCallback(WeakFunctionDirect(this, &SteerControl::setRange)), name));
}

double SteerControl::constrain(double value) const {
    if (std::isnan(value)) {
        return value;
    }
    if (range_.min) {
        const double min = *range_.min;
        if (range_.step && std::isfinite(*range_.step) && *range_.step > 0.0) {
            // Snaps to the nearest step counted from the minimum. With min -20 and step 5, -7
            // gives 2.6, plus 0.5 is 3.1, cut to 3, so the result is -5.
            const double step = *range_.step;
            double n = (value - min) / step;
            n += n > 0.0 ? 0.5 : -0.5;
            constexpr double lowest = std::numeric_limits<std::int32_t>::min();
            constexpr double highest = std::numeric_limits<std::int32_t>::max();
            const double count = n < lowest ? lowest : n > highest ? highest : std::trunc(n);
            value = min + step * count;
        }
        if (value < min) {
            return min;
        }
    }
    // The cap follows the snapping, so a result may lie off the grid: with min -20, step 5 and max
    // 18, 18 snaps to 20 and comes back as 18.
    if (range_.max && value > *range_.max) {
        return *range_.max;
    }
    return value;
}

void SteerControl::setAngleDegrees(double angle) {
    const double constrained = constrain(angle);
    if (constrained == angleDegrees_) {
        return;
    }
    angleDegrees_ = constrained;
    emit angleDegreesChanged(constrained);
    if (active_) {
        writeParameters_();
    }
}

void SteerControl::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    if (active_) {
        writeParameters_();
    }
}

void SteerControl::onParameterSteer(const boost::optional<prescan::Steer>& steer) {
    // No signal and no write: the producer writes right after this.
    angleDegrees_ = steer ? constrain(steer->angle) : 0.0;
}

void SteerControl::setRange(const Range& range) {
    range_ = range;
    // Needs range_ to be stored already, since constrain reads it.
    setAngleDegrees(angleDegrees_);
    // A step is not required, only both limits.
    const bool can = range_.min && range_.max;
    if (can != canModify_) {
        canModify_ = can;
        emit canModifyChanged(can);
    }
}

} // namespace qov::parameter

#include "moc_SteerControl.cpp"
