/*
 * Derives table calculations from the measurements on screen. setWorkflow indexes the workflow's
 * equations by input tag, setExam supplies stored measurements to fill gaps, and update reduces
 * the screen measurements to tagged values and runs the equation found for each. Results are
 * cached per context and recalculated only when those values differ from the last ones. There is
 * no locking, so the calls must not overlap on different threads.
 */
#include "gui/measure/calculation/LiveCalcs.h"

#include "core/log/Log.h"
#include "gui/measure/calculation/TableEquations.h"
#include "gui/workflow/Workflow.h"

#include <algorithm>
#include <exception>

namespace qov::measure {
namespace {

using Processed = std::vector<std::pair<boost::optional<exam::GroupRef>, QString>>;

// Order counts: the same values in another sequence are treated as a change. Lists of different
// length compare unequal.
bool sameValues(const std::vector<LiveValue>& a, const std::vector<LiveValue>& b) {
    return std::equal(
        a.begin(), a.end(), b.begin(), b.end(), [](const LiveValue& x, const LiveValue& y) {
            return x.id == y.id && x.tag == y.tag && x.group == y.group && x.value == y.value;
        });
}

/// The value of the newest untrashed measurement of the last session with that tag and group.
boost::optional<std::pair<QUuid, Quantity>> fromExam(const exam::Exam& exam, const QString& tag,
                                                     const boost::optional<exam::GroupRef>& group) {
    if (exam.sessions.empty()) {
        return boost::none;
    }
    const exam::Session& session = exam.sessions.back();
    for (auto it = session.measurements.rbegin(); it != session.measurements.rend(); ++it) {
        // A measurement must hold exactly one label with one value. If the newest with this tag
        // has two values or is in the trash, the search goes on to the next older one; earlier
        // sessions are not consulted.
        const bool usable =
            it->tag && *it->tag == tag && it->group == group && it->labels.size() == 1 &&
            it->labels[0].values.size() == 1 &&
            std::find(session.trash.begin(), session.trash.end(), it->id) == session.trash.end();
        if (usable) {
            const exam::LabelValue& v = it->labels[0].values[0];
            return std::make_pair(
                it->id,
                Quantity{v.value, v.unit ? boost::make_optional(static_cast<UnitType>(*v.unit))
                                         : boost::none});
        }
    }
    return boost::none;
}

} // namespace

// Fills the inputs of one equation for the group of the triggering value, then evaluates it. An
// input comes from that value if the tag is its own, else from another live value, else from the
// exam. Live values used this way are appended to processed, so the caller does not start a
// calculation from them again.
LiveCalcPtr TableHolder::calculate(const LiveValue& value, const std::vector<LiveValue>& values,
                                   const exam::Exam& exam, Processed& processed) const {
    auto calc = std::make_shared<LiveCalc>();
    calc->id = calculator.id;
    calc->tag = calculator.tag;
    calc->group = value.group;
    calc->label = calculator.label;
    if (value.group) {
        const auto g =
            std::find_if(exam.groups.begin(), exam.groups.end(), [&](const exam::Group& e) {
                return e.tag == value.group->tag && e.index == value.group->index;
            });
        // A group that the exam does not list leaves the plain calculator label.
        if (g != exam.groups.end()) {
            calc->label = QStringLiteral("%1 %2").arg(g->shortName(), calculator.label);
        }
    }
    bool unusable = false;
    for (const Input& input : inputs) {
        LiveInput live{input.label, input.tag, boost::none, boost::none};
        boost::optional<std::pair<QUuid, Quantity>> taken;
        if (input.tag == value.tag) {
            taken = std::make_pair(value.id, value.value);
        } else {
            const auto other = std::find_if(values.begin(), values.end(), [&](const LiveValue& w) {
                // The group must match in full, so values of one group instance never feed the
                // calculation of another.
                return w.tag == input.tag && w.group == value.group;
            });
            if (other != values.end()) {
                processed.emplace_back(other->group, other->tag);
                taken = std::make_pair(other->id, other->value);
            } else {
                taken = fromExam(exam, input.tag, value.group);
            }
        }
        if (taken) {
            live.measurement = taken->first;
            try {
                // Converted here into the unit the equation expects, so the displayed input and
                // the number the formula reads are the same quantity.
                live.value = Quantity{taken->second.valueIn(input.units), input.units};
            } catch (const std::exception& e) {
                // Like a failing formula: the calculation is shown, without a value.
                QOV_LOG(warn) << "Live calculation '" << calculator.label.toStdString()
                              << "' cannot use its input '" << input.tag.toStdString()
                              << "': " << e.what();
                unusable = true;
            }
        }
        // Pushed even when nothing was found, so the list keeps the equation's inputs and their
        // order, with gaps shown as inputs without a value.
        calc->inputs.push_back(std::move(live));
    }
    if (unusable) {
        return calc;
    }
    // Reads only the inputs gathered above. A missing input gives none, and what follows from that
    // is left to the calculator.
    const TableCalculator::Lookup lookup = [&](const QString& tag) -> boost::optional<Quantity> {
        const auto it = std::find_if(calc->inputs.begin(), calc->inputs.end(),
                                     [&](const LiveInput& i) { return i.tag == tag; });
        return it == calc->inputs.end() ? boost::none : it->value;
    };
    try {
        calc->value = calculator.calculate(lookup);
    } catch (const std::exception& e) {
        QOV_LOG(warn) << "Live calculation '" << calculator.label.toStdString()
                      << "' failed: " << e.what();
    }
    return calc;
}

struct LiveCalcs::Impl {
    // What the last update of one context saw and produced. The two belong together: calcs is
    // valid for exactly these lastValues.
    struct ContextCache {
        std::vector<LiveValue> lastValues;
        std::vector<LiveCalcPtr> calcs;
    };
    std::map<ContextType, ContextCache> contexts;
    // Keyed by input tag; an equation with several inputs is shared by several keys.
    std::map<QString, std::shared_ptr<const TableHolder>> holders;
    std::shared_ptr<const exam::Exam> exam;
};

LiveCalcs::LiveCalcs(QObject* parent) : QObject(parent), impl_(std::make_unique<Impl>()) {
    // Queued connections can carry these types only once they are registered.
    qRegisterMetaType<ContextType>();
    qRegisterMetaType<std::vector<ScreenMeasurement>>();
    qRegisterMetaType<std::vector<LiveCalcPtr>>();
}

LiveCalcs::~LiveCalcs() = default;

void LiveCalcs::setWorkflow(std::shared_ptr<const workflow::Workflow> workflow) {
    // Cleared first, so a null workflow or tables that fail to load leave no equations of the
    // previous workflow behind.
    impl_->holders.clear();
    if (!workflow) {
        return;
    }
    // Built aside and moved in at the end, so an exception halfway cannot leave part of a
    // workflow's equations in use.
    std::map<QString, std::shared_ptr<const TableHolder>> holders;
    try {
        for (const Equation& equation : tableEquations(workflow, false)) {
            auto holder = std::make_shared<TableHolder>(equation);
            for (const EquationInput& input : equation.inputs) {
                const int cut = input.tag.indexOf(QStringLiteral("::"));
                // The label is looked up by the part before "::", while the holder keeps the full
                // tag. Without a matching measurement in the equation's group the label stays
                // empty.
                const QString key = cut < 0 ? input.tag : input.tag.left(cut);
                const auto m =
                    std::find_if(workflow->measurements.begin(), workflow->measurements.end(),
                                 [&](const workflow::Measurement& wm) {
                                     return wm.tag && *wm.tag == key && wm.group == equation.group;
                                 });
                holder->inputs.push_back({m == workflow->measurements.end() ? QString() : m->label,
                                          input.tag, input.units});
            }
            const std::shared_ptr<const TableHolder> shared = std::move(holder);
            for (const QString& tag : shared->calculator.inputTags) {
                // emplace keeps the first entry, so when two equations read the same tag, the
                // earlier one is found under it.
                holders.emplace(tag, shared);
            }
        }
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Tables of workflow '" << workflow->id.toString().toStdString()
                       << "' failed to load: " << e.what();
        return;
    }
    impl_->holders = std::move(holders);
}

void LiveCalcs::setExam(std::shared_ptr<const exam::Exam> exam) {
    impl_->exam = std::move(exam);
}

// Emits on each call, with the cached calculations if the values are unchanged. The measurements
// are passed on whole, including those that no equation uses.
void LiveCalcs::update(ContextType contextType, std::vector<ScreenMeasurement> measurements) {
    Impl::ContextCache& entry = impl_->contexts[contextType];
    std::vector<LiveValue> values;
    for (const ScreenMeasurement& m : measurements) {
        // Kept are finished measurements with a tag some equation reads and exactly one value;
        // anything else cannot serve as a formula input.
        if (!m.input || !m.result || !m.input->tag || !impl_->holders.count(*m.input->tag) ||
            m.result->outputs.size() != 1 || m.result->outputs[0].values.size() != 1) {
            continue;
        }
        values.push_back(
            {m.input->id, *m.input->tag, m.input->group, m.result->outputs[0].values[0].value});
    }
    if (!sameValues(values, entry.lastValues)) {
        std::vector<LiveCalcPtr> calcs;
        // Without an exam or without usable values the list becomes empty, which clears
        // calculations shown before.
        if (impl_->exam && !values.empty()) {
            Processed processed;
            for (const LiveValue& v : values) {
                const auto holder = impl_->holders.find(v.tag);
                if (holder == impl_->holders.end()) {
                    continue;
                }
                const std::pair<boost::optional<exam::GroupRef>, QString> key{v.group, v.tag};
                // With an equation over X and Y and both on screen, X starts the calculation and
                // marks Y as processed, so Y is skipped here and one entry appears instead of two.
                // A second value with the same tag and group is skipped as well.
                if (std::find(processed.begin(), processed.end(), key) != processed.end()) {
                    continue;
                }
                processed.push_back(key);
                try {
                    calcs.push_back(holder->second->calculate(v, values, *impl_->exam, processed));
                } catch (const std::exception& e) {
                    QOV_LOG(warn) << "Live calculation of '" << v.tag.toStdString()
                                  << "' failed: " << e.what();
                }
            }
        }
        // Replaced whole, so a failure never leaves a half-made list behind.
        entry.lastValues = std::move(values);
        entry.calcs = std::move(calcs);
    }
    emit liveCalcsUpdated(contextType, std::move(measurements), entry.calcs);
}

} // namespace qov::measure

#include "moc_LiveCalcs.cpp"
