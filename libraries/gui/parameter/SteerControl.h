#pragma once

// Owns a steering angle in degrees that it writes into the steer parameter of a prefix,
// kept within that parameter's range and steps.

#include "core/parameter/Range.h"
#include "core/prescan/Steer.h"

#include <QObject>

#include <boost/optional/optional.hpp>

#include <functional>

namespace qov::parameter {

class Watchers;

class SteerControl : public QObject {
    Q_OBJECT
public:
    SteerControl(Watchers& holder, const char* prefix, QObject* parent = nullptr);

    prescan::Steer steer() const { return prescan::Steer{angleDegrees_}; }
    double angleDegrees() const { return angleDegrees_; }
    /// True when the steer parameter has both bounds.
    bool canModify() const { return canModify_; }
    bool active() const { return active_; }
    const Range& range() const { return range_; }

    /// Constrains the angle; a change is signalled and, while active, written.
    void setAngleDegrees(double angle);
    /// Becoming active writes the current angle.
    void setActive(bool active);

    /// Rounds to the nearest step counted from the minimum, then clamps to the bounds. A
    /// step that is not positive and finite is ignored; NaN passes unchanged.
    double constrain(double value) const;

signals:
    void canModifyChanged(bool canModify);
    void angleDegreesChanged(double angleDegrees);

private:
    void onParameterSteer(const boost::optional<prescan::Steer>& steer);
    void setRange(const Range& range);

    std::function<void()> writeParameters_;
    Range range_;
    bool canModify_ = false;
    bool active_ = true;
    double angleDegrees_ = 0.0;
};

} // namespace qov::parameter
