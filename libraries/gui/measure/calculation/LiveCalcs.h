#pragma once

// The table values each finished on-screen measurement derives at once, per imaging
// context, from the other measurements on screen and what the exam already holds.

#include "core/exam/Exam.h"
#include "gui/measure/calculation/MetaTypes.h"
#include "gui/measure/calculation/TableCalculator.h"
#include "gui/measure/geometry/ScreenMeasurement.h"

#include <boost/optional/optional.hpp>

#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <vector>

namespace qov::workflow {
struct Workflow;
} // namespace qov::workflow

namespace qov::measure {

struct LiveValue {
    QUuid id;
    QString tag;
    boost::optional<exam::GroupRef> group;
    Quantity value;
};

struct LiveInput {
    QString label; ///< of the workflow measurement that supplies it; empty without one
    QString tag;
    boost::optional<QUuid> measurement;
    boost::optional<Quantity> value; ///< in the input's declared unit
};

struct LiveCalc {
    QUuid id;
    QString label;
    QString tag;
    boost::optional<Quantity> value;
    boost::optional<exam::GroupRef> group;
    std::vector<LiveInput> inputs;
};
using LiveCalcPtr = std::shared_ptr<const LiveCalc>;

/// One table equation prepared for live use.
struct TableHolder {
    struct Input {
        QString label;
        QString tag;
        UnitType units = UnitType::um;
    };

    explicit TableHolder(const Equation& equation) : calculator(equation) {}

    /// The live calculation of `value`, its inputs drawn from `values` and the exam.
    LiveCalcPtr
    calculate(const LiveValue& value, const std::vector<LiveValue>& values, const exam::Exam& exam,
              std::vector<std::pair<boost::optional<exam::GroupRef>, QString>>& processed) const;

    TableCalculator calculator;
    std::vector<Input> inputs;
};

class LiveCalcs : public QObject {
    Q_OBJECT
public:
    explicit LiveCalcs(QObject* parent = nullptr);
    ~LiveCalcs() override;

    /// A workflow whose tables fail to load is logged and leaves no live calculations.
    void setWorkflow(std::shared_ptr<const workflow::Workflow> workflow);
    void setExam(std::shared_ptr<const exam::Exam> exam);
    void update(qov::ContextType contextType,
                std::vector<qov::measure::ScreenMeasurement> measurements);

signals:
    void liveCalcsUpdated(qov::ContextType contextType,
                          std::vector<qov::measure::ScreenMeasurement> measurements,
                          std::vector<qov::measure::LiveCalcPtr> calcs);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::measure

Q_DECLARE_METATYPE(std::vector<qov::measure::LiveCalcPtr>)
