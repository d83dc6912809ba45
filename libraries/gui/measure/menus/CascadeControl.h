#pragma once

// Walks the user through the measurements of the active group instances: starts the next
// one when the image is frozen, hands those of groups with an automatic placement to the
// automatic measurements, moves a cascading group on to its next open instance and
// deactivates the groups once nothing is left to measure.

#include "core/exam/Exam.h"
#include "core/exam/Group.h"
#include "gui/measure/calculation/MetaTypes.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/workflow/Workflow.h"

#include <QObject>
#include <QPointF>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace qov::measure {

class CascadeControl : public QObject {
    Q_OBJECT
public:
    explicit CascadeControl(QObject* parent = nullptr);
    ~CascadeControl() override;

    void setWorkflow(workflow::WorkflowPtr workflow);
    void setActiveGroups(const std::map<QString, exam::Group>& activeGroups);
    void examUpdated(ExamPtr exam);
    void onScreenUpdated(ContextType context, const std::vector<ScreenMeasurement>& measurements);
    /// A pick on a group entry of the measurements menu.
    void toggleGroup(const QString& groupTag);

public slots:
    void setFrozen(bool freeze);

signals:
    void autoMeasurementsChanged(std::vector<qov::workflow::Measurement> autoMeasurements);
    void activateGroup(qov::exam::GroupRef group);
    void deactivateGroup(QString groupTag);
    void createMeasurement(qov::workflow::Measurement entry, std::vector<QPointF> points);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::measure
