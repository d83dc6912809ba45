#pragma once

// Paths of an application's own files and of the preset files that descriptors name. They
// only compose text: nothing is checked to exist and the catalogue is not read.

#include <QDir>
#include <QString>

#include <functional>

namespace qov::application {

/// A preset path rule: (base directory, preset name) to the file's path.
using PathFunction = std::function<QString(const QDir&, const QString&)>;

/// <root>/applications/<id>/image.png; without a root, under the resource root ":".
QString imagePath(const QDir& root, const QString& id);
QString imagePath(const QString& id);

/// <root>/applications/<id>/icon.svg as a URL: "qrc" before a resource path (one that
/// begins with ":"), the local file URL otherwise.
QString iconUrl(const QDir& root, const QString& id);
QString iconUrl(const QString& id);

/// :/applications/<id>/workflow.yml
QString workflowPath(const QString& id);

/// <base>/script/<name>.yml; names may hold sub-folders ("J5/shallow").
QString scriptPath(const QDir& base, const QString& name);
/// <base>/sequences/<name>.yml
QString sequencesPath(const QDir& base, const QString& name);
/// <base>/parameters/<name>.yml
QString parametersPath(const QDir& base, const QString& name);

namespace detail {

/// <root>/applications/<id>/<fileName>
QString applicationFile(const QDir& root, const QString& id, const QString& fileName);

} // namespace detail

} // namespace qov::application
