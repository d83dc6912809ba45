/*
 * Registers with Qt the types that queued connections and string-based calls look up by name. The
 * work is the initializer of a function-local static, so several constructors can call it and
 * repeated calls cost nothing.
 */
#include "gui/workflow/MetaTypes.h"

#include "core/enums/types/ProbeEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/exam/ExamMetaTypes.h"
#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/records/Register.h"
#include "gui/usersettings/Settings.h"
#include "gui/workflow/NeedleWrapper.h"
#include "gui/workflow/Parser.h"
#include "gui/workflow/Workflow.h"

#include <QMetaType>
#include <QString>

#include <cstddef>
#include <vector>

namespace qov::workflow {

void registerTypes() {
    // A thread that arrives during the first call waits until the lambda has returned, so it never
    // goes on with half of the types registered.
    static const bool registered = [] {
        registerRecordTypes();
        registerUserSettingsType();
        qRegisterMetaType<probe::ConnectFor>("probe::ConnectFor");
        // The text has to match the spelling in the signal and slot signatures, here without a
        // namespace.
        qRegisterMetaType<ControlPtr>("ControlPtr");
        qRegisterMetaType<StreamsPtr>("StreamsPtr");
        qRegisterMetaType<WorkflowPtr>("WorkflowPtr");
        qRegisterMetaType<ScriptPrdPtr>("ScriptPrdPtr");
        qRegisterMetaType<SequencesPrdPtr>("SequencesPrdPtr");
        qRegisterMetaType<BlocksPrdPtr>("BlocksPrdPtr");
        qRegisterMetaType<ProbePtr>("ProbePtr");
        qRegisterMetaType<VariablesPtr>("VariablesPtr");
        qRegisterMetaType<NeedleWrapper>("qov::NeedleWrapper");
        qRegisterMetaType<std::size_t>("std::size_t");
        qRegisterMetaType<std::vector<QString>>("std::vector<QString>");
        qRegisterMetaType<ExamPtr>("ExamPtr");
        qRegisterMetaType<std::vector<ExamPtr>>("std::vector<ExamPtr>");
        qRegisterMetaType<process::ExportFormat>("process::ExportFormat");
        return true;
    }();
    (void)registered;
}

} // namespace qov::workflow
