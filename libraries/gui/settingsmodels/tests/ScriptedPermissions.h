#pragma once

// A permission service whose answers the test sets: which kinds are held, the outcome of a
// request, and whether the outcome comes on the caller's thread or from another one.

#include "gui/system/IPermissions.h"

#include <map>
#include <thread>
#include <vector>

namespace qov::test {

class ScriptedPermissions : public system::IPermissions {
public:
    bool hasPermission(system::OSPermission kind) override { return held[kind]; }

    void requestPermission(system::OSPermission kind, system::PermissionDone done) override {
        requests.push_back(kind);
        if (fromThread) {
            std::thread([done, status = outcome] { done(status); }).join();
        } else {
            done(outcome);
        }
    }

    void openPermissionSettings(system::OSPermission kind) override {
        settingsOffers.push_back(kind);
    }

    std::map<system::OSPermission, bool> held;
    system::OSPermissionStatus outcome = system::OSPermissionStatus::Granted;
    bool fromThread = false;
    std::vector<system::OSPermission> requests;
    std::vector<system::OSPermission> settingsOffers;
};

} // namespace qov::test
