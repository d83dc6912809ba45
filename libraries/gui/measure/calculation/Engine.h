#pragma once

// Turns measurement inputs into results off the GUI thread, converts single values into the
// units the workflow's tables expect, and recomputes the table calculations of an exam's
// sessions whenever the exam changes.

#include "core/exam/Exam.h"
#include "core/thread/FunctionQueue.h"
#include "gui/measure/calculation/MetaTypes.h"
#include "gui/measure/geometry/EquationUpdate.h"
#include "gui/measure/geometry/ScreenMeasurement.h"

#include <boost/optional/optional.hpp>

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

namespace qov::workflow {
struct Workflow;
} // namespace qov::workflow

namespace qov::measure {

class Engine : public QObject {
    Q_OBJECT
public:
    using WorkflowFinder = std::function<std::shared_ptr<const workflow::Workflow>(
        const QString& application, const QUuid& workflowId)>;

    /// Signals are emitted through `queue`, on the thread of its target. Without a finder,
    /// workflows are looked up in the loaded workflow list.
    explicit Engine(std::shared_ptr<FunctionQueue> queue, QObject* parent = nullptr,
                    WorkflowFinder finder = {});
    /// Drains or drops queued work and joins the workers before the state goes.
    ~Engine() override;

    void calculate(QUuid id, QString label, boost::optional<QString> tag,
                   boost::optional<exam::GroupRef> group, ContextType context, PointUnits units,
                   std::vector<PlacedPrimitive> primitives, CalcListPtr calculations);
    void setExam(std::shared_ptr<const exam::Exam> exam);
    /// How many measurements have calculations queued or running.
    std::size_t measurementsInFlight() const;

signals:
    // Qualified in full: queued connections and spies find the types by these names.
    void newInput(qov::ContextType contextType, qov::measure::InputQPtr input);
    void newResult(qov::ContextType contextType, qov::measure::ResultPtr result);
    void newEquationOutputs(qov::measure::UpdatePtr update);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::measure
