#pragma once

#include "core/enums/Declare.h"

namespace qov::bluetooth {

// clang-format off

/// An error that a probe reports on the secure Bluetooth LE channel.
QOV_ENUM(HandshakeError,
    ((invalidCertificateSent, "Invalid Certificate Sent"))
    ((invalidPublicKeySent, "Invalid Public Key Sent"))
    ((invalidTimeSent, "Invalid Time Sent"))
    ((invalidUserSent, "Invalid User Sent"))
    ((failedToBoot, "Failed to Boot"))
    ((lostCommunication, "Lost Communication"))
    ((initializationError, "Initialization Error"))
    ((imagingError, "Imaging Error"))
    ((softwareUpdateError, "Software Update Error")))

/// A progress or log message of the secure channel's handshake.
QOV_ENUM(HandshakeMsg,
    ((info, "info"))
    ((log, "log"))
    ((error, "error"))
    ((scannerError, "scanner error"))
    ((waitForHandshake, "wait for handshake"))
    ((booted, "booted"))
    ((versionReceived, "version received"))
    ((scannerShutDown, "scanner shut down"))
    ((aesReceived, "aes received"))
    ((poweringOn, "powering on"))
    ((poweringOff, "powering off"))
    ((sendingTime, "sending time"))
    ((sendingUser, "sending user"))
    ((sendingNetwork, "sending network"))
    ((sendingPublicKey, "sending public key"))
    ((sendingHash, "sending hash"))
    ((sendingTls, "sending tls"))
    ((sendingCert, "sending cert"))
    ((syncingSettings, "syncing settings")))

// clang-format on

} // namespace qov::bluetooth
