/*
 * Answers display questions about probe models from a process-wide cache of registry descriptions.
 * The public lookups go through entryOf, which calls findModel on a cache miss and turns its
 * exceptions into an empty optional. The callers then substitute their own fallback.
 */
#include "core/probe/ModelTable.h"

#include "core/probe/Registry.h"
#include "core/probe/Serials.h"

#include <QFileInfo>
#include <QString>

#include <boost/optional/optional.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>

namespace qov::probe {

namespace {

// Atomic because modelTableReads reads it without taking the cache mutex.
std::atomic<std::size_t> reads{0};

// The embedded tree is there once the resources are registered.
bool registryPresent() {
    return QFileInfo(resourceRoot().filePath(QStringLiteral("probe"))).isDir();
}

// Entries and misses are read once per code. A miss before the resources are registered is
// read again: they may come later.
boost::optional<Description> entryOf(const QString& code) {
    static std::mutex mutex;
    static auto* kept = new std::map<QString, boost::optional<Description>>;
    // Held through the lookup too, so two threads asking for the same new code cannot both read
    // its file.
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = kept->find(code);
    if (known != kept->end()) {
        return known->second;
    }
    ++reads;
    try {
        return kept->emplace(code, findModel(code)).first->second;
    } catch (const std::runtime_error&) {
        if (registryPresent()) {
            kept->emplace(code, boost::none);
        }
        return boost::none;
    }
}

} // namespace

QString modelDisplayName(const QString& code) {
    const auto entry = entryOf(code);
    if (!entry) {
        return QStringLiteral("?");
    }
    return QString::fromStdString(entry->displayName.empty() ? entry->name : entry->displayName);
}

QString modelName(const QString& code) {
    const auto entry = entryOf(code);
    return entry ? QString::fromStdString(entry->name) : QStringLiteral("?");
}

std::size_t modelTableReads() {
    return reads;
}

QString modelImagePath(const QString& code, const QString& serial) {
    const auto entry = entryOf(code);
    if (entry && !entry->image.empty()) {
        return QString::fromStdString(entry->image);
    }
    // The serial matters only on this fallback path.
    return hasGenerationMarker(serial) ? QStringLiteral(":/probe/unknown_v2.png")
                                       : QStringLiteral(":/probe/unknown_v1.png");
}

} // namespace qov::probe
