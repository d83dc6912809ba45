#include "gui/secrets/Store.h"

#include "gui/secrets/FileStore.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

namespace qov::secrets {

void checkName(const QString& name) {
    // Anchored to the whole text: a plain "$" would also let a final line feed through.
    static const QRegularExpression valid(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{1,64}")));
    if (!valid.match(name).hasMatch()) {
        throw std::runtime_error("Invalid secret name: '" + name.left(64).toStdString() + "'");
    }
}

std::shared_ptr<Store> platformStore(const QString& dataDirectory) {
    return std::make_shared<FileStore>(
        QDir(dataDirectory).absoluteFilePath(QStringLiteral("secrets")));
}

} // namespace qov::secrets
