/*
 * Copies the host's address book into plain records in one synchronous pass. Each Answer from the
 * host goes through one check that turns a pending exception into a C++ one. The public function
 * catches it and reports it through the callback, so a failure at any entry discards the records
 * already read.
 */
#include "gui/system/Contacts.h"

#include "gui/system/Host.h"

#include <utility>

namespace qov::system {

namespace {

struct JniException : Error {
    explicit JniException(const char* call)
        : Error{QString("Jni exception while accessing '%1'").arg(QLatin1String(call))} {}
};

template <class T>
T checked(Answer<T> answer, const char* call) {
    if (answer.exception) {
        throw JniException(call);
    }
    // The explicit move is needed: a member is not moved implicitly on return, and a unique_ptr
    // value cannot be copied.
    return std::move(answer.value);
}

std::vector<QString> listOrEmpty(boost::optional<std::vector<QString>> list) {
    return list ? std::move(*list) : std::vector<QString>();
}

std::vector<Contact> readContacts(Host& platform) {
    std::unique_ptr<ContactSource> source =
        checked(platform.importContacts(), "Contacts.importContacts()");
    std::vector<Contact> contacts;
    const int count = source != nullptr ? source->size() : 0;
    // Covers a null source as well as zero and negative sizes; a negative one would turn huge in
    // the cast below.
    if (count < 1) {
        return contacts;
    }
    contacts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        boost::optional<QString> name =
            checked(source->displayName(i), "ContactInfo.getDisplayName()");
        boost::optional<std::vector<QString>> emails =
            checked(source->emailAddresses(i), "ContactInfo.getEmailAddress()");
        boost::optional<std::vector<QString>> phones =
            checked(source->phoneNumbers(i), "ContactInfo.getPhoneNumbers()");
        contacts.push_back(Contact{name ? std::move(*name) : QString(),
                                   listOrEmpty(std::move(emails)), listOrEmpty(std::move(phones))});
    }
    return contacts;
}

} // namespace

void importContacts(const ContactsDone& done) {
    std::vector<Contact> contacts;
    try {
        contacts = readContacts(*host());
    } catch (const JniException& error) {
        done(static_cast<const Error&>(error), nullptr);
        return;
    }
    // Runs outside the try block, so an exception thrown by the callback is not handled here.
    done(boost::none, std::make_shared<const std::vector<Contact>>(std::move(contacts)));
}

} // namespace qov::system
