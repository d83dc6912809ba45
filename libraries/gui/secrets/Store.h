#pragma once

// Secrets of the application layer (the sign-in token) kept apart from the databases, so
// that no database file or log holds them.

#include <boost/optional/optional.hpp>

#include <QByteArray>
#include <QString>

#include <memory>

namespace qov::secrets {

/// Secrets by name. A name is 1 to 64 characters of [A-Za-z0-9_-]; any other fails with
/// "Invalid secret name: '<name>'". Failures throw std::runtime_error naming no secret bytes.
class Store {
public:
    virtual ~Store() = default;

    /// The secret stored under the name; none when there is none.
    virtual boost::optional<QByteArray> read(const QString& name) const = 0;
    /// Stores the secret, replacing any earlier one; the old one survives a failure.
    virtual void write(const QString& name, const QByteArray& secret) = 0;
    /// Forgets the secret; removing an absent one is no error.
    virtual void remove(const QString& name) = 0;
};

/// Throws the invalid-name error unless the name is a valid secret name.
void checkName(const QString& name);

/// The platform's store for the application's data directory: on Linux a FileStore in its
/// folder "secrets".
std::shared_ptr<Store> platformStore(const QString& dataDirectory);

} // namespace qov::secrets
