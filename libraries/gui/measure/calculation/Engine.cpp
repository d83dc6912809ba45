/*
 * Moves measurement work onto a thread pool and reports back through posted signals. A calculation
 * runs on any worker, then completes on the result strand, where late results are dropped and
 * units adjusted. Each exam change queues two jobs: one on the result strand to refresh the unit
 * overrides, one on the equation strand to recompute the session tables. State used by one strand
 * alone has no lock; the equation cache and the in-flight counts are reached from several threads
 * and have a mutex each.
 */
#include "gui/measure/calculation/Engine.h"

#include "core/log/Log.h"
#include "core/thread/ThreadPool.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/units/Quantity.h"
#include "gui/measure/calculation/Calculation.h"
#include "gui/measure/calculation/SessionCalculations.h"
#include "gui/measure/calculation/TableEquations.h"
#include "gui/workflow/WorkflowList.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace qov::measure {
namespace {

using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

// The unit an equation input expects, kept with its tag and the group of the equation, so that a
// matching measurement can be shown in that unit.
struct UnitOverride {
    boost::optional<QString> group;
    QString tag;
    UnitType unit = UnitType::um;
};

// Keeps the part before the first "::", so "a::b" gives "a"; a tag without the separator comes
// back whole.
QString tagKey(const QString& tag) {
    const int cut = tag.indexOf(QStringLiteral("::"));
    return cut < 0 ? tag : tag.left(cut);
}

} // namespace

struct Engine::Impl {
    // Declared first so that they go last: the pool below drains every queued job, and jobs
    // use these.
    std::function<void(ContextType, InputQPtr)> onInput;
    std::function<void(ContextType, ResultPtr)> onResult;
    std::function<void(UpdatePtr)> onEquations;
    // Called from pool threads under cacheMutex, so it must not depend on the GUI thread.
    WorkflowFinder finder;

    // Touched only by jobs on equationStrand, which run one at a time; hence no lock.
    std::map<QUuid, std::unique_ptr<SessionCalculations>> sessionStates;
    // Guards workflowCache, which jobs on both strands reach through equationsOf.
    std::mutex cacheMutex;
    std::map<std::pair<QString, QUuid>, std::vector<Equation>> workflowCache;
    std::pair<QString, QUuid> currentWorkflow;
    // Like currentWorkflow, read and written only on resultStrand. Using either from another
    // thread would need a lock.
    std::vector<UnitOverride> unitOverrides;
    std::atomic<std::uint64_t> nextSequence{0};
    /// Per measurement with calculations in flight: how many, and the newest completion.
    /// An entry goes with its last job, so only an older job still running can be beaten.
    struct Flight {
        unsigned pending = 0;
        std::uint64_t newest = 0;
    };
    // Needed because calculate counts on the caller's thread, jobs without a result finish on any
    // worker, and the others finish on resultStrand.
    mutable std::mutex flightMutex;
    std::map<QUuid, Flight> flights;

    ThreadPool pool{3};
    // Queued jobs keep their strand's state alive, so the strands may go before the pool.
    Strand resultStrand = boost::asio::make_strand(pool.context());
    Strand equationStrand = boost::asio::make_strand(pool.context());

    // The lock stays held during loading, so when both strands ask for the same workflow after an
    // exam change, the second waits and finds the entry instead of loading the tables again. The
    // caller gets a copy and can use it without the lock.
    std::vector<Equation> equationsOf(const QString& application, const QUuid& workflowId) {
        const std::pair<QString, QUuid> key{application, workflowId};
        const std::lock_guard<std::mutex> lock(cacheMutex);
        const auto found = workflowCache.find(key);
        if (found != workflowCache.end()) {
            return found->second;
        }
        // Stored only once the tables loaded; a failure is tried again next time.
        std::vector<Equation> equations = tableEquations(finder(application, workflowId), true);
        workflowCache.emplace(key, equations);
        return equations;
    }

    void started(const QUuid& id) {
        const std::lock_guard<std::mutex> lock(flightMutex);
        ++flights[id].pending;
    }

    /// Ends one job of the measurement, with or without a result; whether it is the newest
    /// to complete so far.
    bool finished(const QUuid& id, std::uint64_t completedSequence) {
        const std::lock_guard<std::mutex> lock(flightMutex);
        Flight& flight = flights[id];
        // Say jobs 5 and 6 of one measurement are in flight. Job 6 ends first: newest becomes 6,
        // pending drops to 1, and the answer is true. Job 5 then ends: 5 < 6 gives false, pending
        // reaches 0 and the entry is erased.
        const bool newest = completedSequence >= flight.newest;
        if (newest) {
            flight.newest = completedSequence;
        }
        // Relies on one started call per finished call: pending is unsigned, so an unmatched
        // finish would wrap around and the entry would stay.
        if (--flight.pending == 0) {
            flights.erase(id);
        }
        return newest;
    }

    // Runs on any pool thread, in parallel with other calculations. Each path must end in exactly
    // one finished call: here for an empty or failed calculation, in complete for one with
    // outputs.
    void compute(const Strand& strand, ContextType context, const InputQPtr& input,
                 const CalcListPtr& calculations, std::uint64_t sequence) {
        try {
            std::vector<Output> outputs;
            if (calculations) {
                outputs = calculateOutputs(*input, *calculations);
            }
            if (outputs.empty()) {
                // Completed without a value: an older result of this measurement must not
                // bring one back.
                finished(input->id, sequence);
                return;
            }
            // Delivery moves to the strand because complete reads unitOverrides, and so that the
            // newest-result check and the posting of a result are not interleaved with those of
            // another.
            boost::asio::post(
                strand, [this, context, input, sequence, outputs = std::move(outputs)]() mutable {
                    complete(context, input, std::move(outputs), sequence);
                });
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Calculation of measurement '" << input->id.toString().toStdString()
                           << "' failed: " << e.what();
            finished(input->id, sequence);
        }
    }

    void complete(ContextType context, const InputQPtr& input, std::vector<Output> outputs,
                  std::uint64_t sequence) {
        if (!finished(input->id, sequence)) {
            return; // an older input of this measurement finished late
        }
        // Overrides apply only to a tagged measurement that yields exactly one value; with
        // several, the units stay as calculated.
        if (input->tag && outputs.size() == 1 && outputs.front().values.size() == 1) {
            overrideUnit(*input, outputs.front().values.front().value);
        }
        auto result =
            std::make_shared<const Result>(Result{input->id, input->label, std::move(outputs)});
        onResult(context, std::move(result));
    }

    void overrideUnit(const InputQ& input, Quantity& value) const {
        // Only the group's tag is compared, not its index, so one override serves every instance
        // of a group. A measurement without a group matches only equations without one.
        const boost::optional<QString> group =
            input.group ? boost::make_optional(input.group->tag) : boost::none;
        const QString tag = tagKey(*input.tag);
        for (const UnitOverride& o : unitOverrides) {
            if (o.group != group || o.tag != tag) {
                continue;
            }
            try {
                value = Quantity{value.valueIn(o.unit), o.unit};
            } catch (const std::exception& e) {
                QOV_LOG(warn) << "Measurement '" << tag.toStdString()
                              << "' kept its unit: " << e.what();
            }
            // The first match settles it, even when its conversion failed. If two equations want
            // the same tag in different units, the earlier equation decides.
            return;
        }
    }

    void refreshOverrides(const std::shared_ptr<const exam::Exam>& exam) {
        if (!exam || exam->sessions.empty()) {
            unitOverrides.clear();
            currentWorkflow = {};
            return;
        }
        // The overrides follow the workflow of the last session only; earlier sessions have no
        // influence on displayed units.
        const exam::Session& last = exam->sessions.back();
        const std::pair<QString, QUuid> key{last.application, last.workflowID};
        // Exam changes within the same workflow end here, which keeps the overrides as they are.
        if (key == currentWorkflow) {
            return;
        }
        currentWorkflow = key;
        unitOverrides.clear();
        try {
            for (const Equation& equation : equationsOf(key.first, key.second)) {
                for (const EquationInput& input : equation.inputs) {
                    unitOverrides.push_back({equation.group, input.tag, input.units});
                }
            }
        } catch (const std::exception& e) {
            QOV_LOG(error) << "Tables of workflow '" << key.second.toString().toStdString()
                           << "' failed to load: " << e.what();
            // Not remembered as current, so the next exam tries to load them again.
            currentWorkflow = {};
        }
    }

    // Brings the per-session state in line with the exam. Each session updates its own kept state
    // and contributes only if something changed; one update then carries the changes of all
    // sessions. A null exam drops the state and sends nothing.
    void recompute(const std::shared_ptr<const exam::Exam>& exam) {
        if (!exam) {
            sessionStates.clear();
            return;
        }
        auto updates = std::make_shared<std::map<QUuid, EquationUpdate>>();
        std::set<QUuid> present;
        for (const exam::Session& session : exam->sessions) {
            present.insert(session.id);
            std::unique_ptr<SessionCalculations>& state = sessionStates[session.id];
            if (!state) {
                state = std::make_unique<SessionCalculations>();
            }
            // Caught per session, so a failure to load tables or to calculate in one session does
            // not hold up the others.
            try {
                EquationUpdate update = state->update(
                    exam->groups, session, equationsOf(session.application, session.workflowID));
                if (!update.empty()) {
                    updates->emplace(session.id, std::move(update));
                }
            } catch (const std::exception& e) {
                // Its state may be half-updated: start that session afresh next time.
                QOV_LOG(error) << "Table calculations of session '"
                               << session.id.toString().toStdString() << "' failed: " << e.what();
                state.reset();
            }
        }
        // Drops sessions that left the exam, and also the null entries that a failure above left
        // in the map.
        for (auto it = sessionStates.begin(); it != sessionStates.end();) {
            it = present.count(it->first) && it->second ? std::next(it) : sessionStates.erase(it);
        }
        if (!updates->empty()) {
            onEquations(std::move(updates));
        }
    }
};

Engine::Engine(std::shared_ptr<FunctionQueue> queue, QObject* parent, WorkflowFinder finder)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    qRegisterMetaType<ContextType>();
    qRegisterMetaType<InputQPtr>();
    qRegisterMetaType<ResultPtr>();
    qRegisterMetaType<UpdatePtr>();
    // Only a weak reference is handed to the posting functions, so the engine does not keep the
    // queue alive.
    const std::weak_ptr<const FunctionQueue> weak = queue;
    impl_->onInput = WeakFunctionPost(weak, this, &Engine::newInput);
    impl_->onResult = WeakFunctionPost(weak, this, &Engine::newResult);
    impl_->onEquations = WeakFunctionPost(weak, this, &Engine::newEquationOutputs);
    impl_->finder = finder ? std::move(finder) : WorkflowFinder(&workflow::findWorkflow);
}

// Defined here because deleting the unique_ptr's target needs the complete Impl.
Engine::~Engine() = default;

void Engine::calculate(QUuid id, QString label, boost::optional<QString> tag,
                       boost::optional<exam::GroupRef> group, ContextType context, PointUnits units,
                       std::vector<PlacedPrimitive> primitives, CalcListPtr calculations) {
    auto input = std::make_shared<const InputQ>(InputQ{units, id, std::move(label), std::move(tag),
                                                       std::move(group), std::move(primitives)});
    // Announced before the job is queued, so the input's signal is posted ahead of that of its
    // result.
    impl_->onInput(context, input);
    const std::uint64_t sequence = ++impl_->nextSequence;
    // Must come before the post: a fast worker could otherwise finish a job that has not been
    // counted yet.
    impl_->started(id);
    // The job carries its own copy of the strand: the engine's copy may go while the pool
    // drains on destruction.
    boost::asio::post(impl_->pool.context(),
                      [impl = impl_.get(), strand = impl_->resultStrand, context, input,
                       calculations = std::move(calculations), sequence] {
                          impl->compute(strand, context, input, calculations, sequence);
                      });
}

std::size_t Engine::measurementsInFlight() const {
    const std::lock_guard<std::mutex> lock(impl_->flightMutex);
    return impl_->flights.size();
}

// Both jobs share the same constant exam. On resultStrand the refresh takes its turn among
// completions: those queued earlier still use the old overrides, later ones the new.
void Engine::setExam(std::shared_ptr<const exam::Exam> exam) {
    boost::asio::post(impl_->resultStrand,
                      [impl = impl_.get(), exam] { impl->refreshOverrides(exam); });
    boost::asio::post(impl_->equationStrand,
                      [impl = impl_.get(), exam = std::move(exam)] { impl->recompute(exam); });
}

} // namespace qov::measure

#include "moc_Engine.cpp"
