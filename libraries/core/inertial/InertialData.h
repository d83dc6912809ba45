/*
 * Holds an inertial sample as plain values and ties each member to the key it has in a file. The
 * codec asks qovFields for that list, in which required entries must be present and the two
 * optional members may be missing.
 */
#pragma once

// One sample of the probe's inertial unit, as a frame or a test-data file carries it. No
// field has a unit or a range.

#include "core/meta/Fields.h"

#include <boost/optional/optional.hpp>

#include <cstdint>

namespace qov {

/// Orientation as a unit quaternion.
struct Quaternion {
    // All four default to zero, so a default value has norm 0 and has to be filled in before it
    // describes a rotation.
    double q0 = 0.0;
    double q1 = 0.0;
    double q2 = 0.0;
    double q3 = 0.0;
};

struct InertialData {
    std::uint64_t timestamp = 0;
    double gyroscopeX = 0.0;
    double gyroscopeY = 0.0;
    double gyroscopeZ = 0.0;
    double accelerometerX = 0.0;
    double accelerometerY = 0.0;
    double accelerometerZ = 0.0;
    double magnetometerX = 0.0;
    double magnetometerY = 0.0;
    double magnetometerZ = 0.0;
    double roll = 0.0;
    double pitch = 0.0;
    double yaw = 0.0;
    std::int16_t temperature = 0;
    // Empty when the sample brought none, which differs from a quaternion of zeros.
    boost::optional<Quaternion> orientation;
    // Has three states; testing the optional itself tells only whether a value is present, not
    // whether it is true.
    boost::optional<bool> stationary;
};

// The pointer is unnamed and only its type picks the overload, so it may be null.
inline auto qovFields(const Quaternion*) {
    using namespace meta;
    using R = Quaternion;
    return fields(field("q0", &R::q0).required(), field("q1", &R::q1).required(),
                  field("q2", &R::q2).required(), field("q3", &R::q3).required());
}

inline auto qovFields(const InertialData*) {
    using namespace meta;
    using R = InertialData;
    // The keys are the file format, with a space where the member names have none. Their order is
    // also the order in which a decoding error lists them.
    return fields(field("timestamp", &R::timestamp).required(),
                  field("gyroscope x", &R::gyroscopeX).required(),
                  field("gyroscope y", &R::gyroscopeY).required(),
                  field("gyroscope z", &R::gyroscopeZ).required(),
                  field("accelerometer x", &R::accelerometerX).required(),
                  field("accelerometer y", &R::accelerometerY).required(),
                  field("accelerometer z", &R::accelerometerZ).required(),
                  field("magnetometer x", &R::magnetometerX).required(),
                  field("magnetometer y", &R::magnetometerY).required(),
                  field("magnetometer z", &R::magnetometerZ).required(),
                  field("roll", &R::roll).required(), field("pitch", &R::pitch).required(),
                  field("yaw", &R::yaw).required(),
                  field("temperature", &R::temperature).required(),
                  field("orientation", &R::orientation), field("stationary", &R::stationary));
}

// Doubles are compared exactly, with no tolerance.
bool operator==(const Quaternion& a, const Quaternion& b);
bool operator!=(const Quaternion& a, const Quaternion& b);
bool operator==(const InertialData& a, const InertialData& b);
bool operator!=(const InertialData& a, const InertialData& b);

} // namespace qov
