#pragma once

// Turns a workflow chosen for a probe into what imaging needs: the workflow's application,
// its control for the probe model and its streams for that model, announced in a fixed
// order. It keeps nothing between loads.

#include "gui/application/Control.h"
#include "gui/application/Stream.h"
#include "gui/records/ProbeRef.h"
#include "gui/workflow/Workflow.h"

#include <QObject>
#include <QString>
#include <QUuid>

namespace qov::workflow {

class Loader : public QObject {
    Q_OBJECT

public:
    explicit Loader(QObject* parent = nullptr);

signals:
    void controlLoaded(ControlPtr control, StreamsPtr streams, QString probeModel);
    void clearApplication();
    void applicationLoaded(QString application, QUuid workflowID, ProbeRef prb);
    void loadWorkflow(WorkflowPtr workflow, ProbeRef prb);

public slots:
    /// Emits controlLoaded, loadWorkflow and applicationLoaded in that order. A failure
    /// (unknown application, no control for the model, a receiver that throws) is logged
    /// and ends the load: the signals after it are not emitted.
    void loadApplication(WorkflowPtr workflow, QString probeModel, QString prbSerial);
    /// The scanner changed: the loaded application is to be dropped.
    void onUnloadWorkflow();
};

} // namespace qov::workflow
