#pragma once

// The API base, the trusted CA certificates and small id helpers of the cloud link.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <string>

namespace qov::cloud {

/// Empty for an empty base, else the base resolved against "api/v2/".
QUrl apiUrl(const QUrl& base);
/// The PEM text of ":/certs/ca.crt", read once per process; empty when unreadable.
std::string trustedCertificates();

QString uuidString(const QUuid& id);
QByteArray uuidBytes(const QUuid& id);
std::string uuidStdString(const QUuid& id);

/// The title of the embedded application with the id; throws for an unknown id.
QString applicationTitle(const QString& id);

} // namespace qov::cloud
