#pragma once

// The phone's address book as plain records.

#include <QString>

#include <boost/optional/optional.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace qov::system {

struct Contact {
    /// Empty when the host gives none.
    QString displayName;
    std::vector<QString> emailAddresses;
    std::vector<QString> phoneNumbers;
};

using ContactsPtr = std::shared_ptr<const std::vector<Contact>>;

/// A platform service's failure.
struct Error {
    QString message;
};

using ContactsDone =
    std::function<void(const boost::optional<Error>& error, const ContactsPtr& contacts)>;

/// Reads the contacts on the calling thread and calls `done` once before returning: with
/// the list (possibly empty), or with the error and a null list.
void importContacts(const ContactsDone& done);

} // namespace qov::system
