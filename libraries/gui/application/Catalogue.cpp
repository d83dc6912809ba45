/*
 * Reads application descriptors from a directory tree and answers ID lookups from one table built
 * out of the embedded resources. The first lookup runs buildCatalogue, which calls loadDescriptor
 * for each folder; later ones only read the finished table. One descriptor that cannot be opened
 * or decoded makes the whole build throw, so no lookup succeeds until a build does.
 */
#include "gui/application/Catalogue.h"

#include "gui/application/Paths.h"

#include <QFile>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>

namespace qov::application {

namespace {

// Atomic because it can be read while another thread is inside the build.
std::atomic<std::size_t> buildAttempts{0};

/// The one-time table: its initialisation is its only guard. Callers that arrive during the
/// build wait for it; when it throws, the table stays unbuilt for the next caller.
const Catalogue& embedded() {
    static const Catalogue instance = [] {
        // Counted before the work starts, so a failed build counts too: one failure followed by a
        // success leaves 2.
        ++buildAttempts;
        return buildCatalogue(QDir(QStringLiteral(":")));
    }();
    return instance;
}

} // namespace

namespace detail {

std::size_t catalogueBuildAttempts() {
    return buildAttempts.load();
}

} // namespace detail

Catalogue buildCatalogue(const QDir& root) {
    const QDir folder(root.filePath(QStringLiteral("applications")));
    Catalogue result;
    // Directory order does not matter because the map sorts by ID. A missing "applications" folder
    // lists nothing and gives an empty catalogue.
    for (const QString& id : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        result[id] = loadDescriptor(root, id);
    }
    return result;
}

Application loadDescriptor(const QDir& root, const QString& id) {
    const QString path = detail::applicationFile(root, id, QStringLiteral("description.yml"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error("Could not open descriptor: " + path.toStdString());
    }
    return parseDescriptor(YAML::Load(file.readAll().toStdString()));
}

QStringList all() {
    QStringList ids;
    for (const auto& entry : embedded()) {
        ids.append(entry.first);
    }
    return ids;
}

QStringList allClinical() {
    QStringList ids;
    for (const auto& [id, application] : embedded()) {
        if (application.clinical) {
            ids.append(id);
        }
    }
    return ids;
}

Catalogue catalogue() {
    return embedded();
}

const Application& find(const QString& id) {
    const Catalogue& table = embedded();
    const auto it = table.find(id);
    if (it == table.end()) {
        throw std::runtime_error("Cannot find application '" + id.toStdString() + "'");
    }
    return it->second;
}

// A stream with an empty model list matches no model and is left out.
std::vector<Stream> streamsFor(const Application& application, const QString& model) {
    const auto offered = [&model](const Stream& stream) {
        return std::find(stream.probeModels.begin(), stream.probeModels.end(), model) !=
               stream.probeModels.end();
    };
    std::vector<Stream> result;
    result.reserve(static_cast<std::size_t>(
        std::count_if(application.streams.begin(), application.streams.end(), offered)));
    std::copy_if(application.streams.begin(), application.streams.end(), std::back_inserter(result),
                 offered);
    return result;
}

} // namespace qov::application
