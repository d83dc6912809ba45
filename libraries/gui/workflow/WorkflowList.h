#pragma once

// The process-wide list of the clinical applications' workflows: each application's own
// "workflow.yml", or its own copy of the generic workflow, titled and tagged with the
// application. Built once, on first use, from the embedded tree; read from any thread.

#include "gui/workflow/Workflow.h"

#include <QDir>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <map>
#include <memory>

namespace qov::workflow {

/// Application ID to its workflow, in QString order.
using WorkflowList = std::map<QString, WorkflowPtr>;

/// The whole list (sharing the workflows with it); builds it first when needed.
WorkflowList workflows();
/// The workflow listed under the ID's text with that application, else the application's
/// workflow when it has that ID; empty otherwise.
WorkflowPtr findWorkflow(const QString& application, const QUuid& workflowId);

/// Builds the embedded list once; later calls return at once.
void loadWorkflows();
/// The generic workflow of <root>/generic/workflow/description.yml; none, logged, when it is
/// missing or invalid.
std::unique_ptr<Workflow> loadSingle(const QDir& root = QDir(QStringLiteral(":")));
/// The description at `path`; none, logged, when it cannot be opened or read.
std::unique_ptr<Workflow> loadFrom(const QString& path);

/// The list of the tree under `root` (the embedded one is that of ":"). Errors of the
/// catalogue's build propagate; one application's error only drops its entry.
WorkflowList buildWorkflowList(const QDir& root);

namespace detail {

/// How often the embedded list's build has started in this process (for tests).
std::size_t workflowListBuildAttempts();

} // namespace detail

} // namespace qov::workflow
