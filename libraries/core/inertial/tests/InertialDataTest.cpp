/*
 * Decodes samples from YAML text and checks the values, the optional members and the error for an
 * unknown key. The tests share one prefix with the required keys and append their own ending.
 */
#include "core/inertial/InertialData.h"
#include "core/meta/Codec.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov {
namespace {

// Stops before the closing brace so that a test can add keys. The timestamp is 2^64 - 1, which a
// detour through a double or a signed integer would change.
const char* const sampleYaml = "{timestamp: 18446744073709551615, gyroscope x: 0.5, "
                               "gyroscope y: 0, gyroscope z: 0, accelerometer x: 0, "
                               "accelerometer y: 0, accelerometer z: -9.81, magnetometer x: 0, "
                               "magnetometer y: 0, magnetometer z: 0, roll: 1, pitch: 2, "
                               "yaw: 3, temperature: -5";

TEST(InertialData, ReadsFromItsFileForm) {
    InertialData sample;
    meta::decodeRecord(sample, YAML::Load(std::string(sampleYaml) +
                                          ", orientation: {q0: 1, q1: 0, q2: 0, q3: 0}, "
                                          "stationary: false}"));
    EXPECT_EQ(sample.timestamp, 18446744073709551615ULL);
    EXPECT_EQ(sample.accelerometerZ, -9.81);
    EXPECT_EQ(sample.temperature, -5);
    ASSERT_TRUE(sample.orientation);
    // The outer parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(*sample.orientation, (Quaternion{1, 0, 0, 0}));
    ASSERT_TRUE(sample.stationary);
    EXPECT_FALSE(*sample.stationary);

    InertialData bare;
    meta::decodeRecord(bare, YAML::Load(std::string(sampleYaml) + "}"));
    EXPECT_FALSE(bare.orientation);
    EXPECT_FALSE(bare.stationary);
    // Both samples come from the same prefix, so only the optional members can make them differ.
    EXPECT_NE(bare, sample);
}

TEST(InertialData, KeyListInFieldOrder) {
    try {
        InertialData sample;
        meta::decodeRecord(sample, YAML::Load(std::string(sampleYaml) + ", heading: 4}"));
        FAIL() << "an unknown key was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Node 'heading': Unexpected node, valid tags are: 'timestamp', 'gyroscope x', "
                  "'gyroscope y', 'gyroscope z', 'accelerometer x', 'accelerometer y', "
                  "'accelerometer z', 'magnetometer x', 'magnetometer y', 'magnetometer z', "
                  "'roll', 'pitch', 'yaw', 'temperature', 'orientation', 'stationary'");
    }
}

} // namespace
} // namespace qov
