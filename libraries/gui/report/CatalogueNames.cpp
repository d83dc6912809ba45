/*
 * Turns the application and probe model codes of a session into display names. Each kind has a
 * table that is built from its catalogue on first use and then kept, so later lookups cost one map
 * search.
 */
#include "gui/report/CatalogueNames.h"

#include "core/exam/Exam.h"
#include "core/probe/Registry.h"
#include "gui/application/Catalogue.h"

#include <map>
#include <stdexcept>

namespace qov::report {

namespace {

using Names = std::map<QString, QString>;

const Names& applicationNames() {
    static const Names names = [] {
        Names built;
        for (const QString& id : application::all()) {
            built.emplace(id, application::find(id).title);
        }
        return built;
    }();
    return names;
}

const Names& probeModelNames() {
    static const Names names = [] {
        Names built;
        for (const QString& code : probe::modelNames()) {
            built.emplace(code, QString::fromStdString(probe::findModel(code).model));
        }
        return built;
    }();
    return names;
}

// The key must match exactly, case included. An unknown code throws, with what naming the kind of
// code in the message, so callers never get an empty name.
QString lookUp(const Names& names, const QString& key, const char* what) {
    const auto found = names.find(key);
    if (found == names.end()) {
        throw std::runtime_error(std::string("Cannot find name for unrecognized ") + what + " '" +
                                 key.toStdString() + "'");
    }
    return found->second;
}

} // namespace

QString applicationName(const exam::Session& session) {
    return lookUp(applicationNames(), session.application, "application");
}

QString probeModelName(const exam::Session& session) {
    return lookUp(probeModelNames(), session.probeModel, "probe model");
}

} // namespace qov::report
