#pragma once

#include "core/enums/Declare.h"

namespace qov::inertial {

// The inertial unit's settings travel as these texts; figures in a name are never computed
// with, and a value is its position in the table.

// clang-format off

/// Accelerometer output data rate, or accelerometer off.
QOV_ENUM(AOdr,
    ((off, "off"))
    ((v10, "10"))
    ((v50, "50"))
    ((v119, "119"))
    ((v238, "238"))
    ((v476, "476"))
    ((v952, "952")))

/// Accelerometer full-scale range.
QOV_ENUM(AScale,
    ((v2, "2"))
    ((v4, "4"))
    ((v8, "8"))
    ((v16, "16")))

/// Accelerometer low-pass filter bandwidth, or no filter.
QOV_ENUM(ALpf,
    ((none, "none"))
    ((v50, "50"))
    ((v105, "105"))
    ((v211, "211"))
    ((v408, "408")))

/// Accelerometer digital filter cut-off relative to the output data rate, or no filter.
QOV_ENUM(ADcf,
    ((none, "none"))
    ((odr9, "odr9"))
    ((odr50, "odr50"))
    ((odr100, "odr100"))
    ((odr400, "odr400")))

/// Gyroscope output data rate, or gyroscope off.
QOV_ENUM(GOdr,
    ((off, "off"))
    ((v15, "15"))
    ((v60, "60"))
    ((v119, "119"))
    ((v238, "238"))
    ((v476, "476"))
    ((v952, "952")))

/// Gyroscope full-scale range.
QOV_ENUM(GScale,
    ((v245, "245"))
    ((v500, "500"))
    ((v2000, "2000")))

/// Gyroscope low-pass filter step.
QOV_ENUM(GLpf,
    ((low, "low"))
    ((medium, "medium"))
    ((high, "high"))
    ((highest, "highest")))

/// Gyroscope high-pass filter step, or no filter.
QOV_ENUM(GHpf,
    ((none, "none"))
    ((lowest, "lowest"))
    ((lower, "lower"))
    ((low, "low"))
    ((medium1, "medium1"))
    ((medium2, "medium2"))
    ((medium3, "medium3"))
    ((high, "high"))
    ((higher, "higher"))
    ((highest, "highest"))
    ((maximum, "maximum")))

/// Magnetometer output data rate.
QOV_ENUM(MOdr,
    ((v0_625, "0.625"))
    ((v1_25, "1.25"))
    ((v2_5, "2.5"))
    ((v5, "5"))
    ((v10, "10"))
    ((v20, "20"))
    ((v40, "40"))
    ((v80, "80")))

/// Magnetometer full-scale range.
QOV_ENUM(MScale,
    ((v4, "4"))
    ((v8, "8"))
    ((v12, "12"))
    ((v16, "16")))

/// Magnetometer operating mode.
QOV_ENUM(MOperation,
    ((off, "off"))
    ((single, "single"))
    ((continuous, "continuous")))

/// Magnetometer performance mode; serves both the X/Y and the Z axis settings.
QOV_ENUM(MPerf,
    ((low, "low"))
    ((medium, "medium"))
    ((high, "high"))
    ((ultra, "ultra")))

/// The calibration the inertial unit is asked to run (or stop, or forget).
QOV_ENUM(CalibrationType,
    ((stationaryCalibration, "stationary calibration"))
    ((motionCalibration, "motion calibration"))
    ((stopCalibration, "stop calibration"))
    ((deleteCalibrationFile, "delete the calibration file")))

/// The outcome of a calibration attempt as the scanner reports it.
QOV_ENUM(CalibrationResult,
    ((succeeded, "calibration succeeded"))
    ((failed, "calibration failed"))
    ((notValid, "calibration not valid"))
    ((inProgress, "calibration in progress")))

/// What a request to the inertial unit asks it to do with its settings.
QOV_ENUM(Actions,
    ((configureImu, "configure imu"))
    ((returnOrientationData, "return orientation data"))
    ((stopReturningOrientationData, "stop returning orientation data")))

// clang-format on

} // namespace qov::inertial
