/*
 * Builds file paths as plain text for an application's own files and for presets. Two helpers
 * carry the layout: applicationFile puts an id and file name under "applications", and presetPath
 * puts a name and ".yml" under a kind folder. The overloads without a root pass resourceRoot() to
 * the versions that take one, so both forms give the same path for ":".
 */
#include "gui/application/Paths.h"

#include <QUrl>

namespace qov::application {

namespace {

QDir resourceRoot() {
    return QDir(QStringLiteral(":"));
}

QString presetPath(const QDir& base, const QString& kind, const QString& name) {
    return base.filePath(kind + QLatin1Char('/') + name + QStringLiteral(".yml"));
}

} // namespace

namespace detail {

QString applicationFile(const QDir& root, const QString& id, const QString& fileName) {
    return QDir(root.filePath(QStringLiteral("applications")))
        .filePath(id + QLatin1Char('/') + fileName);
}

} // namespace detail

QString imagePath(const QDir& root, const QString& id) {
    return detail::applicationFile(root, id, QStringLiteral("image.png"));
}

QString imagePath(const QString& id) {
    return imagePath(resourceRoot(), id);
}

QString iconUrl(const QDir& root, const QString& id) {
    const QString path = detail::applicationFile(root, id, QStringLiteral("icon.svg"));
    if (path.startsWith(QLatin1Char(':'))) {
        return QStringLiteral("qrc") + path;
    }
    return QUrl::fromLocalFile(path).toString();
}

QString iconUrl(const QString& id) {
    return iconUrl(resourceRoot(), id);
}

QString workflowPath(const QString& id) {
    return detail::applicationFile(resourceRoot(), id, QStringLiteral("workflow.yml"));
}

QString scriptPath(const QDir& base, const QString& name) {
    return presetPath(base, QStringLiteral("script"), name);
}

QString sequencesPath(const QDir& base, const QString& name) {
    return presetPath(base, QStringLiteral("sequences"), name);
}

QString parametersPath(const QDir& base, const QString& name) {
    return presetPath(base, QStringLiteral("parameters"), name);
}

} // namespace qov::application
