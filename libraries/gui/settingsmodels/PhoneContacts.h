#pragma once

// The phone's address book, imported on request once the contacts permission is granted,
// as an observable list.

#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/system/Contacts.h"
#include "gui/system/IPermissions.h"

#include <QObject>

#include <memory>

namespace qov::model {

class PhoneContacts : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool readPermission READ readPermission NOTIFY readPermissionChanged)

public:
    /// Outcomes from any thread are handled on `queue`'s thread.
    PhoneContacts(std::shared_ptr<FunctionQueue> queue, system::IPermissions& permissions,
                  QObject* parent = nullptr);
    ~PhoneContacts() override;

    /// Asks the service on every read.
    bool readPermission() const;
    const PropertyQt<system::ContactsPtr>& contacts() const { return contacts_; }

signals:
    void importStarted();
    void importFinished();
    void importError();
    void readPermissionChanged(bool granted);
    void contactsChanged(system::ContactsPtr contacts);

public slots:
    /// Requests the permission every time and imports once it is granted.
    void importContacts();

private:
    void onPermission(system::OSPermissionStatus status);
    void doImportContacts();
    void onImported(const boost::optional<system::Error>& error,
                    const system::ContactsPtr& contacts);

    std::shared_ptr<FunctionQueue> queue_;
    system::IPermissions& permissions_;
    PropertyQt<system::ContactsPtr> contacts_;
};

} // namespace qov::model
