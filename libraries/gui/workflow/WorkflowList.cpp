/*
 * Builds the map from application ID to workflow and answers lookups in the embedded one. A build
 * loads the generic workflow first, then walks the catalogue and gives each clinical application
 * its own description or a copy of the generic one. Loading errors are logged and cost only the
 * entry concerned. The embedded list is a function-local static that the public functions reach
 * through embedded(), and it is not changed after it is built.
 */
#include "gui/workflow/WorkflowList.h"

#include "core/log/Log.h"
#include "gui/application/Catalogue.h"
#include "gui/application/Paths.h"

#include <QFile>

#include <atomic>
#include <exception>
#include <functional>
#include <stdexcept>

namespace qov::workflow {
namespace {

std::atomic<std::size_t> buildAttempts{0};

const WorkflowList& embedded() {
    // The language runs this initialiser once even when several threads arrive together; the
    // others wait. If it throws, the static stays unset and the next call tries again, which is
    // why attempts are counted rather than builds.
    static const WorkflowList instance = [] {
        ++buildAttempts;
        return buildWorkflowList(QDir(QStringLiteral(":")));
    }();
    return instance;
}

bool isResourceRoot(const QDir& root) {
    return root.path() == QStringLiteral(":");
}

} // namespace

namespace detail {

std::size_t workflowListBuildAttempts() {
    return buildAttempts.load();
}

} // namespace detail

std::unique_ptr<Workflow> loadFrom(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        QOV_LOG(error) << "Could not load workflow at '" << path.toStdString()
                       << "'; could not open description";
        return nullptr;
    }
    const QByteArray text = file.readAll();
    try {
        // The parser takes a C string; a QByteArray filled by readAll ends in a null character, so
        // constData() can be passed directly.
        return std::make_unique<Workflow>(parseWorkflow(text.constData()));
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Could not load workflow at '" << path.toStdString()
                       << "'; exception: " << e.what();
        return nullptr;
    }
}

// The folder is entered step by step so that a missing directory is logged apart from a missing
// file.
std::unique_ptr<Workflow> loadSingle(const QDir& root) {
    QDir folder(root.filePath(QStringLiteral("generic")));
    if (!folder.cd(QStringLiteral("workflow"))) {
        QOV_LOG(error) << "Could not load workflow 'workflow'; root directory invalid";
        return nullptr;
    }
    return loadFrom(folder.filePath(QStringLiteral("description.yml")));
}

WorkflowList buildWorkflowList(const QDir& root) {
    std::unique_ptr<Workflow> generic;
    try {
        // A null result is no obstacle: applications with their own file still load, and those
        // without one are left out.
        generic = loadSingle(root);
    } catch (const std::runtime_error&) {
        generic.reset();
    }
    // The embedded tree reads the one-time catalogue; any other tree its own.
    application::Catalogue own;
    QStringList ids;
    std::function<Application(const QString&)> find;
    if (isResourceRoot(root)) {
        ids = application::all();
        find = [](const QString& id) { return application::find(id); };
    } else {
        own = application::buildCatalogue(root);
        for (const auto& entry : own) {
            ids.append(entry.first);
        }
        // Captures the local catalogue by reference, so it must outlive the loop below. The IDs
        // come from the same catalogue, so at() finds each of them.
        find = [&own](const QString& id) { return own.at(id); };
    }
    WorkflowList list;
    for (const QString& id : ids) {
        try {
            const Application descriptor = find(id);
            if (!descriptor.clinical) {
                continue;
            }
            const QString path =
                application::detail::applicationFile(root, id, QStringLiteral("workflow.yml"));
            std::unique_ptr<Workflow> workflow;
            // The generic workflow replaces only a missing file. One that exists but fails to load
            // leaves the application without an entry, rather than hiding the error behind generic
            // content.
            if (QFile::exists(path)) {
                workflow = loadFrom(path);
            } else if (generic) {
                // A copy for each application, because the ID and title set below differ between
                // them.
                workflow = std::make_unique<Workflow>(*generic);
            }
            if (!workflow) {
                continue;
            }
            // Overrides whatever the description says, so the entry's application equals its key,
            // which findWorkflow() compares against.
            workflow->application = id;
            workflow->title = descriptor.title;
            list[id] = std::move(workflow);
        } catch (const std::runtime_error& e) {
            QOV_LOG(error) << "Workflow '" << id.toStdString() << "' failed to load: " << e.what();
        }
    }
    return list;
}

void loadWorkflows() {
    (void)embedded();
}

// Copies the map but not the workflows, as its values are shared pointers.
WorkflowList workflows() {
    return embedded();
}

// The application has to match as well as the ID, since all copies of the generic workflow carry
// the same ID. The list is keyed by application, so the first lookup hits only where an
// application's ID reads like the UUID text; the second covers the other entries.
WorkflowPtr findWorkflow(const QString& application, const QUuid& workflowId) {
    const WorkflowList& list = embedded();
    const auto byId = list.find(workflowId.toString());
    if (byId != list.end() && byId->second->application == application) {
        return byId->second;
    }
    const auto byApplication = list.find(application);
    if (byApplication != list.end() && byApplication->second->id == workflowId) {
        return byApplication->second;
    }
    return nullptr;
}

} // namespace qov::workflow
