#pragma once

// The types that the workflow objects' signals and slots carry, declared to Qt.

#include "core/enumsqt/EnumMetaTypes.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/workflow/ParsedPtrs.h"
#include "gui/workflow/Workflow.h"

#include <QMetaType>

namespace qov::workflow {

/// Registers them under the names their signatures spell ("ControlPtr", "StreamsPtr",
/// "WorkflowPtr", "UserSettingsPtr", "ProbeRef", "probe::ConnectFor", "qov::NeedleWrapper",
/// "std::size_t", "ExamPtr", "std::vector<ExamPtr>", "process::ExportFormat", the parsed
/// records' pointers, ...); once, any thread.
void registerTypes();

} // namespace qov::workflow

Q_DECLARE_METATYPE(qov::ControlPtr)
Q_DECLARE_METATYPE(qov::StreamsPtr)
Q_DECLARE_METATYPE(qov::workflow::WorkflowPtr)
Q_DECLARE_METATYPE(qov::ScriptPrdPtr)
Q_DECLARE_METATYPE(qov::SequencesPrdPtr)
Q_DECLARE_METATYPE(qov::BlocksPrdPtr)
Q_DECLARE_METATYPE(qov::ProbePtr)
Q_DECLARE_METATYPE(qov::VariablesPtr)
