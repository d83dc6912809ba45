/*
 * Builds the API address, loads the bundled CA certificates, writes ids without braces and looks
 * up application titles. The certificates and the title table are made on first use and kept for
 * the process.
 */
#include "gui/cloud/link/CloudEndpoint.h"

#include "core/log/Log.h"
#include "gui/application/Catalogue.h"

#include <QFile>

#include <map>
#include <stdexcept>

namespace qov::cloud {

QUrl apiUrl(const QUrl& base) {
    if (base.isEmpty()) {
        return {};
    }
    // Resolving replaces whatever follows the last slash of the base path: /x/ gives /x/api/v2/,
    // but /x gives /api/v2/.
    return base.resolved(QUrl(QStringLiteral("api/v2/")));
}

std::string trustedCertificates() {
    // The result of the first call is kept even when the file could not be opened, so later calls
    // return the same empty text without another try.
    static const std::string bytes = [] {
        QFile file(QStringLiteral(":/certs/ca.crt"));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QOV_LOG(error) << "Error opening trusted certificate file";
            return std::string();
        }
        return file.readAll().toStdString();
    }();
    return bytes;
}

QString uuidString(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces);
}

QByteArray uuidBytes(const QUuid& id) {
    return id.toByteArray(QUuid::WithoutBraces);
}

std::string uuidStdString(const QUuid& id) {
    return uuidBytes(id).toStdString();
}

QString applicationTitle(const QString& id) {
    static const std::map<QString, QString> titles = [] {
        std::map<QString, QString> table;
        for (const QString& each : application::all()) {
            table.emplace(each, application::find(each).title);
        }
        return table;
    }();
    const auto found = titles.find(id);
    if (found == titles.end()) {
        throw std::runtime_error("Cannot find name for unrecognized application '" +
                                 id.toStdString() + "'");
    }
    return found->second;
}

} // namespace qov::cloud
