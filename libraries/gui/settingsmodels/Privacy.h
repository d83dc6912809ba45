#pragma once

// Whether the application holds the storage, location and camera permissions, with a
// request for each; outcomes come back to the object's own thread.

#include "core/thread/FunctionQueue.h"
#include "gui/system/IPermissions.h"

#include <QObject>

#include <memory>

namespace qov {

class Privacy : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool externalStorageAccess READ externalStorageAccess NOTIFY externalStorageAccessChanged)
    Q_PROPERTY(bool locationAccess READ locationAccess NOTIFY locationAccessChanged)
    Q_PROPERTY(bool cameraAccess READ cameraAccess NOTIFY cameraAccessChanged)

public:
    explicit Privacy(system::IPermissions& permissions, QObject* parent = nullptr);
    ~Privacy() override;

    // Each read asks the service.
    bool externalStorageAccess() const;
    bool locationAccess() const;
    bool cameraAccess() const;

signals:
    void externalStorageAccessChanged(bool granted);
    void locationAccessChanged(bool granted);
    void cameraAccessChanged(bool granted);

public slots:
    void requestExternalStorageAccess();
    void requestLocationAccess();
    void requestCameraAccess();

private:
    void request(system::OSPermission kind, void (Privacy::*changed)(bool));

    system::IPermissions& permissions_;
    std::shared_ptr<FunctionQueue> queue_;
};

} // namespace qov
