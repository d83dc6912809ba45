#pragma once

#include "core/enums/Declare.h"

namespace qov::driver {

// clang-format off

/// The scanner memory that a memory transfer addresses.
QOV_ENUM(Block,
    ((sequenceMemory, "sequence memory"))
    ((tgcMemory, "tgc memory"))
    ((dtgcMemory, "dtgc memory"))
    ((elementMemory, "element memory"))
    ((apodizationMemories, "apodization memories"))
    ((processMemory, "process memory"))
    ((sasbMemory, "sasb memory"))
    ((wallfilterMemory, "wallfilter memory"))
    ((jpegQtable, "jpeg qtable"))
    ((timingLogData, "timing log data"))
    ((softwareUpdate, "software update"))
    ((testVector, "test vector"))
    ((logData, "log data"))
    ((rawData, "raw data"))
    ((imageBuffer, "image buffer"))
    ((testSoftware, "test software"))
    ((imagingPlugins, "imaging plugins"))
    ((imageMatchData, "image match data")))

/// The kind of a driver error; the names serve as the error texts.
QOV_ENUM(ErrorType,
    ((portClosed, "Port is closed"))
    ((exception, "Exception ocurred"))
    ((timeout, "Operation timed out"))
    ((failed, "Operation failed"))
    ((cancelled, "Cancelled by user")))

/// Why the scanner froze or resumed imaging.
QOV_ENUM(FreezeType,
    ((ignore, "ignore"))
    ((button, "button"))
    ((noContact, "noContact"))
    ((stationary, "stationary"))
    ((voltageError, "voltageError"))
    ((poorAp, "poorAp"))
    ((poorWifi, "poorWifi"))
    ((wakeOnShake, "wakeOnShake"))
    ((testing, "testing")))

/// The scanner hardware generation.
QOV_ENUM(HardwareVersion,
    ((v1, "v1"))
    ((v2, "v2")))

/// Why the scanner announces a shutdown.
QOV_ENUM(ShutdownType,
    ((noConnection, "noConnection"))
    ((noImaging, "noImaging"))
    ((batteryLow, "batteryLow"))
    ((temperatureTooHigh, "temperatureTooHigh"))
    ((buttonPress, "buttonPress")))

/// The stimulus source of a scanner script's setup.
QOV_ENUM(Stimulus,
    ((bfCounter, "bfcounter"))
    ((pulse, "pulse"))
    ((bfCounterSync, "bfcountersync"))
    ((pulseSync, "pulsesync"))
    ((afeCounter, "afecounter"))
    ((none, "none"))
    ((afeConst, "afeconst")))

/// The function that a probe button or a foot pedal triggers.
QOV_ENUM(UserFunction,
    ((disabled, "disabled"))
    ((freeze, "freeze"))
    ((captureImage, "capture image"))
    ((captureCine, "capture cine"))
    ((decreaseDepth, "decrease depth"))
    ((increaseDepth, "increase depth"))
    ((decreaseGain, "decrease gain"))
    ((increaseGain, "increase gain"))
    ((toggleAutoGain, "toggle auto gain"))
    ((toggleZoom, "toggle zoom"))
    ((toggleFlip, "toggle flip"))
    ((playStopCine, "play/stop cine"))
    ((bMode, "b mode"))
    ((mMode, "m mode"))
    ((colorDoppler, "color doppler"))
    ((powerDoppler, "power doppler"))
    ((pwDoppler, "pw doppler"))
    ((elastography, "elastography")))

// clang-format on

} // namespace qov::driver
