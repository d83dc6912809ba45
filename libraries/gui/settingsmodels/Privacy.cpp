/*
 * Tells whether three operating system permissions are held and asks for them. Reads go straight
 * to the service and nothing is cached, while the three requests share one routine that takes the
 * permission and the signal to emit with the outcome.
 */
#include "gui/settingsmodels/Privacy.h"

#include "core/thread/WeakFunctionPost.h"

namespace qov {

Privacy::Privacy(system::IPermissions& permissions, QObject* parent)
    : QObject(parent), permissions_(permissions), queue_(FunctionQueue::create(this)) {}

Privacy::~Privacy() = default;

bool Privacy::externalStorageAccess() const {
    return permissions_.hasPermission(system::OSPermission::ExternalStorage);
}

bool Privacy::locationAccess() const {
    return permissions_.hasPermission(system::OSPermission::Location);
}

bool Privacy::cameraAccess() const {
    return permissions_.hasPermission(system::OSPermission::Camera);
}

void Privacy::requestExternalStorageAccess() {
    request(system::OSPermission::ExternalStorage, &Privacy::externalStorageAccessChanged);
}

void Privacy::requestLocationAccess() {
    request(system::OSPermission::Location, &Privacy::locationAccessChanged);
}

void Privacy::requestCameraAccess() {
    request(system::OSPermission::Camera, &Privacy::cameraAccessChanged);
}

// The signal comes in as a member pointer, so one body serves all three permissions. It is emitted
// for a refusal too, with false.
void Privacy::request(system::OSPermission kind, void (Privacy::*changed)(bool)) {
    // Completions may come from the service's thread; they are handled on ours.
    const auto done = [kind, changed](Privacy* self, system::OSPermissionStatus status) {
        emit(self->*changed)(status == system::OSPermissionStatus::Granted);
        // A plain denial ends with the signal; only a permanent one also leads to the permission
        // settings.
        if (status == system::OSPermissionStatus::DeniedPermanently) {
            self->permissions_.openPermissionSettings(kind);
        }
    };
    permissions_.requestPermission(kind,
                                   WeakFunctionPost<Privacy, decltype(done)>(queue_, this, done));
}

} // namespace qov

#include "moc_Privacy.cpp"
