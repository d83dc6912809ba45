#include "core/probe/ModelTable.h"

#include "core/probe/Registry.h"
#include "core/probe/Serials.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <map>
#include <mutex>
#include <stdexcept>

namespace qov::probe {

namespace {

// Entries are read once per code; a miss is read again, the resources may come later.
boost::optional<Description> entryOf(const QString& code) {
    static std::mutex mutex;
    static auto* found = new std::map<QString, Description>;
    std::lock_guard<std::mutex> lock(mutex);
    const auto known = found->find(code);
    if (known != found->end()) {
        return known->second;
    }
    try {
        return found->emplace(code, findModel(code)).first->second;
    } catch (const std::runtime_error&) {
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

QString modelImagePath(const QString& code, const QString& serial) {
    const auto entry = entryOf(code);
    if (entry && !entry->image.empty()) {
        return QString::fromStdString(entry->image);
    }
    return hasGenerationMarker(serial) ? QStringLiteral(":/probe/unknown_v2.png")
                                       : QStringLiteral(":/probe/unknown_v1.png");
}

} // namespace qov::probe
