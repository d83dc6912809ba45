/*
 * Looks up the application that a workflow names, picks the first of its controls whose probe
 * models contain the given model, and passes control, streams and probe reference on through
 * signals. What the signals carry is held by value or by shared pointer, so a receiver may keep it
 * after the load has returned.
 */
#include "gui/workflow/Loader.h"

#include "core/log/Log.h"
#include "gui/application/Catalogue.h"
#include "gui/workflow/MetaTypes.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace qov::workflow {

Loader::Loader(QObject* parent) : QObject(parent) {
    registerTypes();
}

void Loader::loadApplication(WorkflowPtr workflow, QString probeModel, QString prbSerial) {
    // Taken before the try block so that the handler at the end can name the application. A null
    // workflow gives an empty id here and is then reported through that same handler.
    const QString id = workflow ? workflow->application : QString();
    try {
        if (!workflow) {
            throw std::runtime_error("no workflow");
        }
        const auto application = std::make_shared<const Application>(application::find(id));
        const auto& controls = application->control;
        const auto control =
            std::find_if(controls.begin(), controls.end(), [&](const application::Control& c) {
                return std::find(c.probeModels.begin(), c.probeModels.end(), probeModel) !=
                       c.probeModels.end();
            });
        if (control == controls.end()) {
            // At this point no signal has gone out, so receivers keep whatever an earlier load
            // announced to them.
            QOV_LOG(error) << "Failed to load application '" << id.toStdString()
                           << "': control for probe model '" << probeModel.toStdString()
                           << "' not found";
            return;
        }
        const auto streams = std::make_shared<const std::vector<application::Stream>>(
            application::streamsFor(*application, probeModel));
        // The control shares ownership of the whole copied application.
        const ControlPtr loaded(application, &*control);
        emit controlLoaded(loaded, streams, probeModel);
        const ProbeRef probe(probeModel, prbSerial, control->adapter);
        emit loadWorkflow(workflow, probe);
        emit applicationLoaded(id, workflow->id, probe);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Failed to load application '" << id.toStdString() << "': " << e.what();
    }
}

void Loader::onUnloadWorkflow() {
    QOV_LOG(info) << "Scanner changed, clearing application";
    emit clearApplication();
}

} // namespace qov::workflow

#include "moc_Loader.cpp"
