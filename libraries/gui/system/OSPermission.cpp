/*
 * Maps each permission kind to a platform name and a rationale, and runs checks, requests and the
 * settings dialog through the host. A kind is first resolved in the table; one outside it has an
 * empty name, and checks and requests then answer without touching the host. A request prompts
 * only if the permission is not yet granted, and compares the rationale flag before and after a
 * refusal to tell Denied from Blocked.
 */
#include "gui/system/OSPermission.h"

#include "core/log/Log.h"
#include "gui/system/Host.h"

#include <QCoreApplication>

#include <array>
#include <memory>

namespace qov::system {

namespace {

struct PermissionEntry {
    const char* name;
    const char* rationale;
};

// The position is the OSPermission value, so Camera = 3 finds the fourth entry; entries must keep
// the enum's order. QT_TRANSLATE_NOOP only marks the text for extraction, in the same "Privacy"
// context that is used when it is translated.
const std::array<PermissionEntry, 5> permissionTable = {{
    {"android.permission.WRITE_EXTERNAL_STORAGE",
     QT_TRANSLATE_NOOP("Privacy", "To export exams locally, Quorvel App needs access to the "
                                  "device's Photo Library.")},
    {"android.permission.ACCESS_COARSE_LOCATION",
     QT_TRANSLATE_NOOP("Privacy",
                       "The location is used to update the recent activity on Quorvel Cloud.")},
    {"android.permission.READ_CONTACTS",
     QT_TRANSLATE_NOOP("Privacy", "To import contacts, Quorvel App needs access to the device's "
                                  "Contact List.")},
    {"android.permission.CAMERA",
     QT_TRANSLATE_NOOP("Privacy", "The camera is used to scan QR Code®/Barcode and to stream "
                                  "video on Quorvel Live.")},
    {"android.permission.RECORD_AUDIO",
     QT_TRANSLATE_NOOP("Privacy", "The microphone is used to stream voice on Quorvel Live.")},
}};

const PermissionEntry* entryOf(OSPermission kind) {
    // Unsigned turns a negative value into a large one, so the single bound rejects both -1 and 5.
    const auto index = static_cast<unsigned>(kind);
    return index < permissionTable.size() ? &permissionTable[index] : nullptr;
}

} // namespace

QString permissionName(OSPermission kind) {
    const PermissionEntry* entry = entryOf(kind);
    return entry != nullptr ? QString::fromLatin1(entry->name) : QString();
}

const char* permissionRationale(OSPermission kind) {
    const PermissionEntry* entry = entryOf(kind);
    return entry != nullptr ? entry->rationale : "";
}

bool hasOSPermission(OSPermission kind) {
    const QString name = permissionName(kind);
    return !name.isEmpty() && host()->checkPermission(name);
}

void requestOSPermission(OSPermission kind, PermissionDone done) {
    const QString name = permissionName(kind);
    if (name.isEmpty()) {
        // An empty name must never reach the platform.
        done(OSPermissionStatus::Denied);
        return;
    }
    const std::shared_ptr<Host> platform = host();
    if (platform->checkPermission(name)) {
        done(OSPermissionStatus::Granted);
        return;
    }
    // Read before the request, since the user's answer can change it.
    const bool rationaleBefore = platform->shouldShowRequestPermissionRationale(name);
    // Held weakly so that a pending request does not keep the host alive.
    std::weak_ptr<Host> weakHost = platform;
    platform->requestPermissions({name}, [name, rationaleBefore, weakHost, done = std::move(done)](
                                             const QHash<QString, bool>& results) {
        // A result without this name counts as a refusal.
        const bool granted = !results.isEmpty() && results.value(name, false);
        QOV_LOG(info) << "Permission requested: '" << name.toStdString()
                      << "' result: " << (granted ? 1 : 0);
        // No rationale before and one after gives Denied; none before and none after gives
        // Blocked. A rationale before the request leaves the status at Denied without a second
        // query.
        OSPermissionStatus status = OSPermissionStatus::Denied;
        if (granted) {
            status = OSPermissionStatus::Granted;
        } else if (!rationaleBefore) {
            const std::shared_ptr<Host> now = weakHost.lock();
            const bool rationaleAfter =
                now != nullptr && now->shouldShowRequestPermissionRationale(name);
            status = rationaleAfter ? OSPermissionStatus::Denied : OSPermissionStatus::Blocked;
        }
        done(status);
    });
}

void explainOSPermission(OSPermission kind) {
    const char* rationale = permissionRationale(kind);
    // An unknown kind still opens the dialog, with an empty message.
    openOSPermissionSettings(*rationale != '\0' ? QCoreApplication::translate("Privacy", rationale)
                                                : QString());
}

void openOSPermissionSettings(const QString& message) {
    host()->askToOpenApplicationSettings(
        QCoreApplication::translate("Privacy", "Permissions Needed"), message,
        QCoreApplication::translate("Privacy", "Change Settings"),
        QCoreApplication::translate("Privacy", "Cancel"));
}

} // namespace qov::system
