/*
 * Fetches contacts in two asynchronous steps, first the permission, then the import. Both answers
 * come back through `queue_`, to `onPermission` and `onImported`. After `importStarted`, the
 * outcome is reported as either `importError` or `importFinished`, and the stored list is replaced
 * only if its content differs.
 */
#include "gui/settingsmodels/PhoneContacts.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"

namespace qov::model {

namespace {

// Two null lists are equal, a null and an empty one are not. Order matters: the same contacts in
// another order count as a change.
bool sameContacts(const system::ContactsPtr& a, const system::ContactsPtr& b) {
    if (a == b) {
        return true;
    }
    if (!a || !b || a->size() != b->size()) {
        return false;
    }
    return std::equal(
        a->begin(), a->end(), b->begin(), [](const system::Contact& x, const system::Contact& y) {
            return x.displayName == y.displayName && x.emailAddresses == y.emailAddresses &&
                   x.phoneNumbers == y.phoneNumbers;
        });
}

// Lets the list pointer travel through queued signal connections; registered once per process.
void registerContactsType() {
    static const int id = qRegisterMetaType<system::ContactsPtr>("system::ContactsPtr");
    (void)id;
}

} // namespace

PhoneContacts::PhoneContacts(std::shared_ptr<FunctionQueue> queue,
                             system::IPermissions& permissions, QObject* parent)
    : QObject(parent), queue_(std::move(queue)), permissions_(permissions),
      contacts_(this, &PhoneContacts::contactsChanged, system::ContactsPtr()) {
    registerContactsType();
}

PhoneContacts::~PhoneContacts() = default;

bool PhoneContacts::readPermission() const {
    return permissions_.hasPermission(system::OSPermission::Contacts);
}

void PhoneContacts::importContacts() {
    permissions_.requestPermission(
        system::OSPermission::Contacts,
        WeakFunctionPost<PhoneContacts, decltype(&PhoneContacts::onPermission)>(
            queue_, this, &PhoneContacts::onPermission));
}

// Listeners learn the result before any import starts. Only a permanent denial opens the settings
// page; any other refusal ends here, and a later `importContacts` asks again.
void PhoneContacts::onPermission(system::OSPermissionStatus status) {
    const bool granted = status == system::OSPermissionStatus::Granted;
    emit readPermissionChanged(granted);
    if (granted) {
        doImportContacts();
    } else if (status == system::OSPermissionStatus::DeniedPermanently) {
        permissions_.openPermissionSettings(system::OSPermission::Contacts);
    }
}

void PhoneContacts::doImportContacts() {
    emit importStarted();
    system::importContacts(WeakFunctionPost<PhoneContacts, decltype(&PhoneContacts::onImported)>(
        queue_, this, &PhoneContacts::onImported));
}

// After an error the earlier contacts stay in place. An unchanged list skips `set` but still
// reports `importFinished`, so a waiting view can end its progress display.
void PhoneContacts::onImported(const boost::optional<system::Error>& error,
                               const system::ContactsPtr& contacts) {
    if (error) {
        QOV_LOG(error) << "Error while importing contacts: " << error->message.toStdString();
        emit importError();
        return;
    }
    if (!sameContacts(contacts_.get(), contacts)) {
        contacts_.set(contacts);
    }
    emit importFinished();
}

} // namespace qov::model

#include "moc_PhoneContacts.cpp"
