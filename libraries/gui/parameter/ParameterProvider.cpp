/*
 * Keeps one collection holder per context and gives each collection it builds a change function
 * that defers the work. setContexts stores the transform lists; buildContext turns one list into a
 * fresh collection and transforms and hands both to the holder, which informs its listeners.
 * Holders are made on first demand, so a listener may attach before its context is built. Updater
 * gathers the assignments objects that report changes and has the function queue evaluate them in
 * one run.
 */
#include "gui/parameter/ParameterProvider.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/parameter/Assignments.h"
#include "core/parameter/TransformFactory.h"

#include <QMetaObject>

#include <exception>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace qov {

namespace {

using AssignmentsRef = std::weak_ptr<parameter::Assignments>;
using Batch = std::set<AssignmentsRef, std::owner_less<AssignmentsRef>>;

/// Gathers the change reports of one assignments object until the queue runs its update.
/// Each copy starts a batch of its own: every assignments object gets a copy.
class Updater {
public:
    explicit Updater(std::shared_ptr<FunctionQueue> queue) : queue_(std::move(queue)) {}
    // Leaves pending_ to its default initialiser, so the copy shares the queue but not the batch.
    // A moved-from Updater has no batch and must not be called.
    Updater(const Updater& other) : queue_(other.queue_) {}
    Updater& operator=(const Updater& other) {
        queue_ = other.queue_;
        pending_ = std::make_shared<Batch>();
        return *this;
    }
    Updater(Updater&&) = default;
    Updater& operator=(Updater&&) = default;

    // Only the report that finds the batch empty posts a run. Of three reports before the queue
    // gets to it, the first posts and the other two just join the set, where repeats of one object
    // merge because the set compares by owner.
    void operator()(AssignmentsRef assignments) const {
        const bool wasEmpty = pending_->empty();
        pending_->insert(std::move(assignments));
        if (wasEmpty) {
            // The task shares the batch rather than pointing at this Updater, so it can still run
            // after the Updater is gone.
            queue_->post([pending = pending_] { run(*pending); });
        }
    }

private:
    static void run(Batch& pending) {
        Batch batch;
        // Emptying the shared set before evaluating means that a report made during an evaluation
        // finds it empty and posts a new run, instead of changing the set being looped over.
        batch.swap(pending);
        for (const AssignmentsRef& each : batch) {
            // An assignments object that was dropped since its report is skipped; a live one is
            // held until its evaluation ends.
            const auto assignments = each.lock();
            if (!assignments) {
                continue;
            }
            // Caught per object, so one failure does not keep the rest of the batch from being
            // evaluated.
            try {
                assignments->evaluate();
            } catch (const std::exception& e) {
                QOV_LOG(error) << "Parameter update failed: " << e.what();
            }
        }
    }

    std::shared_ptr<FunctionQueue> queue_;
    std::shared_ptr<Batch> pending_ = std::make_shared<Batch>();
};

} // namespace

// The change function is built from queue_, so queue_ has to stay declared before changeFunction_
// in the class.
ParameterProvider::ParameterProvider(const QSizeF& displaySize,
                                     std::shared_ptr<FunctionQueue> queue, QObject* parent)
    : QObject(parent), displaySize_(displaySize), queue_(std::move(queue)),
      changeFunction_(Updater(queue_)) {
    registerParameterTypes();
}

ParameterProvider::~ParameterProvider() {
    // Drops only the plain pointers. The holders are children of this object, and the QObject base
    // destructor deletes them after this body has run.
    holders_.clear();
    contexts_.clear();
    changeFunction_ = nullptr;
    queue_.reset();
}

void ParameterProvider::setContexts(std::vector<parameter::ContextInfo> list) {
    for (parameter::ContextInfo& entry : list) {
        // Contexts that the new list does not mention keep their earlier transforms.
        contexts_[entry.type] =
            std::make_unique<std::vector<parameter::TransformInfo>>(std::move(entry.transforms));
        entry.transforms.clear();
    }
}

CollectionHolder* ParameterProvider::buildContext(parameter::Context context) {
    const auto found = contexts_.find(context);
    if (found == contexts_.end()) {
        throw std::runtime_error("Error: attempt to create context missing base definition ('" +
                                 enums::toString(context) + "'");
    }
    auto collection = std::make_shared<parameter::Collection>(changeFunction_);
    // Every transform is made before the holder is touched, so a failure hands over nothing.
    CollectionHolder::Notifiers transforms;
    for (const parameter::TransformInfo& info : *found->second) {
        auto transform = parameter::makeTransform(info.transform, info.prefixes);
        if (!transform) {
            throw std::runtime_error("Unrecognized ContextTransform: " +
                                     std::to_string(static_cast<int>(info.transform)));
        }
        transforms.push_back(std::move(transform));
    }
    CollectionHolder* const h = holder(context);
    h->setParameters(std::move(collection), std::move(transforms));
    return h;
}

CollectionHolder* ParameterProvider::holder(parameter::Context context) {
    const auto found = holders_.find(context);
    if (found != holders_.end()) {
        return found->second;
    }
    auto* const made =
        new CollectionHolder(displaySize_, context != parameter::Context::reviewVideo, this);
    holders_.emplace(context, made);
    return made;
}

parameter::Collection* ParameterProvider::collection(parameter::Context context) const {
    const auto found = holders_.find(context);
    return found == holders_.end() ? nullptr : found->second->collection();
}

// The listener is reached by method name, so it needs an invokable newParameters slot that takes
// the wrapper. Its first call runs directly on the calling thread; later ones arrive through the
// connection, which queues them when the listener lives in another thread.
void ParameterProvider::newListener(qov::parameter::ContextQt::Enum contextType,
                                    QObject* listener) {
    const int number = static_cast<int>(contextType);
    const parameter::Context context = parameter::toContext(number);
    if (static_cast<int>(context) < 0) {
        QOV_LOG(warn) << "No parameter context " << number << " for a listener";
        return;
    }
    CollectionHolder* const h = holder(context);
    try {
        QMetaObject::invokeMethod(listener, "newParameters", Qt::DirectConnection,
                                  Q_ARG(qov::CollectionWrapper, h->wrapper()));
    } catch (const std::exception& e) {
        // A failing first call is only logged, and the listener is still connected for later
        // collections.
        QOV_LOG(error) << "Parameter listener failed: " << e.what();
    }
    QObject::connect(h, SIGNAL(parametersChanged(const qov::CollectionWrapper&)), listener,
                     SLOT(newParameters(const qov::CollectionWrapper&)), Qt::AutoConnection);
}

} // namespace qov

#include "moc_ParameterProvider.cpp"
