/*
 * Compares quaternions and inertial samples through tuples of references to their fields, so a
 * field left out of a tuple would not count. An empty optional equals only another empty one.
 */
#include "core/inertial/InertialData.h"

#include <tuple>

namespace qov {

namespace {

auto fields(const Quaternion& q) {
    return std::tie(q.q0, q.q1, q.q2, q.q3);
}

auto fields(const InertialData& d) {
    return std::tie(d.timestamp, d.gyroscopeX, d.gyroscopeY, d.gyroscopeZ, d.accelerometerX,
                    d.accelerometerY, d.accelerometerZ, d.magnetometerX, d.magnetometerY,
                    d.magnetometerZ, d.roll, d.pitch, d.yaw, d.temperature, d.orientation,
                    d.stationary);
}

} // namespace

bool operator==(const Quaternion& a, const Quaternion& b) {
    return fields(a) == fields(b);
}
bool operator!=(const Quaternion& a, const Quaternion& b) {
    return !(a == b);
}
bool operator==(const InertialData& a, const InertialData& b) {
    // A NaN in either sample makes them unequal, even when a sample is compared with itself.
    return fields(a) == fields(b);
}
bool operator!=(const InertialData& a, const InertialData& b) {
    return !(a == b);
}

} // namespace qov
