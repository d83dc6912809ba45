#pragma once

// Runtime permissions by kind: check, request with a three-way answer, and the dialog that
// sends the user to the application's settings.

#include <QString>

#include <functional>

namespace qov::system {

enum class OSPermission {
    WriteExternalStorage = 0,
    ExternalStorage = WriteExternalStorage,
    AccessCoarseLocation = 1,
    Location = AccessCoarseLocation,
    ReadContacts = 2,
    Contacts = ReadContacts,
    Camera = 3,
    RecordAudio = 4,
    Microphone = RecordAudio,
};

enum class OSPermissionStatus {
    /// Refused; the system may ask again.
    Denied = 0,
    /// Refused, and the system no longer asks: only the settings can grant it.
    Blocked = 1,
    DeniedPermanently = Blocked,
    Granted = 2,
};

using PermissionDone = std::function<void(OSPermissionStatus)>;

/// The platform's name of the kind's permission; empty for a value outside the table.
QString permissionName(OSPermission kind);
/// The kind's rationale, untranslated; empty for a value outside the table.
const char* permissionRationale(OSPermission kind);

bool hasOSPermission(OSPermission kind);
/// Calls `done` once: inside the call when granted already (or for an unknown kind, with
/// Denied), otherwise later on the platform's thread.
void requestOSPermission(OSPermission kind, PermissionDone done);
/// The settings dialog with the kind's translated rationale.
void explainOSPermission(OSPermission kind);
void openOSPermissionSettings(const QString& message);

} // namespace qov::system
