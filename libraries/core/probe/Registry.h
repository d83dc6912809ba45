#pragma once

// The probe models the application knows, read from the embedded resource tree: each model
// has a folder probe/<model> under the root holding "description.yml" (its registry entry),
// "definition.yml" (its probe definition) and adapters/<adapter>.yml. Model codes and
// adapter names may come from stored captures, so only plain names are looked up.

#include "core/probe/Description.h"
#include "core/probe/Probe.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <boost/optional/optional.hpp>

namespace qov::probe {

/// The root of the embedded tree; the resources must have been registered.
QDir resourceRoot();

/// The model codes of the embedded registry (the folders of "probe" under the root), in
/// ascending order; read once per process.
QStringList modelNames();
/// The model folders under `base`, in ascending order, read on every call.
QStringList modelFolders(const QDir& base);

/// True for a non-empty name without "/", "\" and not "." or "..".
bool isPlainName(const QString& name);

QString definitionPath(const QDir& base, const QString& model);
QString adapterPath(const QDir& base, const QString& model, const QString& adapter);

/// Throws "Cannot find probe model '<code>'" for a code without an entry.
Description findModel(const QString& code, const QDir& base = resourceRoot());

/// The model's definition with the adapter's file merged onto it. A name that is not plain
/// fails as an unknown model; a missing file throws "Could not open descriptor: <path>".
Probe loadDefinition(const QString& code, const boost::optional<QString>& adapter,
                     const QDir& base = resourceRoot());

} // namespace qov::probe
