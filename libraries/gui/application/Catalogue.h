#pragma once

// The catalogue of the applications embedded under ":/applications", one folder per
// application ID. It is built on first use, once per process, and read from any thread
// without locks; a failed build leaves it unbuilt and the next call builds again.

#include "gui/application/Application.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <map>
#include <vector>

namespace qov::application {

/// Application ID to descriptor, in QString order (case-sensitive, a prefix first).
using Catalogue = std::map<QString, Application>;

/// Every ID, in catalogue order.
QStringList all();
/// The IDs of the clinical applications, in catalogue order.
QStringList allClinical();
/// A copy of the whole catalogue.
Catalogue catalogue();
/// The catalogued descriptor, valid until the process ends; throws "Cannot find application
/// '<id>'" for an ID without a folder (IDs are compared exactly).
const Application& find(const QString& id);

/// Reads and decodes <root>/applications/<id>/description.yml, without using the catalogue;
/// throws "Could not open descriptor: <path>" when the file cannot be opened.
Application loadDescriptor(const QDir& root, const QString& id);

/// Copies of the streams whose probe models hold the model exactly, in descriptor order.
std::vector<Stream> streamsFor(const Application& application, const QString& model);

/// The catalogue of the tree under root: every folder of <root>/applications with its
/// descriptor. The embedded catalogue is this for the resource root ":".
Catalogue buildCatalogue(const QDir& root);

namespace detail {

/// How often the embedded catalogue's build has started in this process (for tests).
std::size_t catalogueBuildAttempts();

} // namespace detail

} // namespace qov::application
