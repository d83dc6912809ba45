#pragma once

// The permission service handed to the settings models, and its adapter over the runtime
// permission functions.

#include "gui/system/OSPermission.h"

namespace qov::system {

class IPermissions {
public:
    virtual ~IPermissions() = default;
    virtual bool hasPermission(OSPermission kind) = 0;
    virtual void requestPermission(OSPermission kind, PermissionDone done) = 0;
    virtual void openPermissionSettings(OSPermission kind) = 0;
};

/// The platform's permissions.
class Permissions : public IPermissions {
public:
    bool hasPermission(OSPermission kind) override;
    void requestPermission(OSPermission kind, PermissionDone done) override;
    void openPermissionSettings(OSPermission kind) override;
};

} // namespace qov::system
