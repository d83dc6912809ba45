/*
 * Decides which workflow measurement comes next by comparing the workflow with two kinds of
 * records: those of the exam's last session and those on screen per context. The setters store
 * their input, recompute the derived state (the stored next measurement and the automatic list)
 * and collect the outcome in a Reaction, which react then emits. Signals go out after the state is
 * complete, so a receiver may call back into this class. The active groups change only through
 * setActiveGroups; the activate and deactivate signals are mere requests.
 */
#include "gui/measure/menus/CascadeControl.h"

#include <boost/optional/optional.hpp>

#include <algorithm>
#include <utility>

namespace qov::measure {

namespace {

/// One measurement of one group instance has been made.
struct Record {
    QUuid id;
    QString groupTag;
    int groupIndex = 0;
    QString tag;

    // The id takes part so that replacing a measurement by another with the same tag still counts
    // as a change, although isDone does not look at it.
    auto tied() const { return std::tie(id, groupTag, groupIndex, tag); }
};

bool operator==(const Record& a, const Record& b) {
    return a.tied() == b.tied();
}

using Records = std::vector<Record>;

// Requires m.tag to be set, as it is dereferenced unchecked; the callers pass measurements through
// inGroup first.
bool isDone(const workflow::Measurement& m, const QString& groupTag, int index,
            const Records& records) {
    return std::any_of(records.begin(), records.end(), [&](const Record& r) {
        return r.groupTag == groupTag && r.groupIndex == index && r.tag == *m.tag;
    });
}

// A measurement without a tag or a group belongs to no instance and is never offered by the
// cascade.
bool inGroup(const workflow::Measurement& m, const QString& groupTag) {
    return m.tag && m.group && *m.group == groupTag;
}

} // namespace

struct CascadeControl::Impl {
    using Next = std::shared_ptr<const workflow::Measurement>;

    /// What one operation produced, emitted in this order.
    struct Reaction {
        bool autoChanged = false;
        Next next;
        std::vector<QString> deactivate;
        boost::optional<exam::GroupRef> activate;
    };

    bool frozen = false;
    workflow::WorkflowPtr workflow;
    Records examRecords;
    std::map<QString, exam::Group> activeGroups;
    Next storedNext; ///< points into `workflow` and keeps it alive
    std::vector<workflow::Measurement> automatic;
    std::map<ContextType, Records> screenRecords;

    // The result points into the current workflow and must not be kept beyond it. Null means no
    // workflow or an unknown tag.
    const workflow::Group* groupOf(const QString& tag) const {
        if (!workflow) {
            return nullptr;
        }
        const auto& groups = workflow->groups;
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&tag](const workflow::Group& g) { return g.tag == tag; });
        return found == groups.end() ? nullptr : &*found;
    }

    bool isPlacementGroup(const QString& tag) const {
        const workflow::Group* group = groupOf(tag);
        return group && group->placement;
    }

    /// The first measurement of the group, in workflow order, that `isOpen` accepts.
    template <class IsOpen>
    Next firstOpen(const QString& groupTag, IsOpen&& isOpen) const {
        // Needs a workflow; callers check for one beforehand.
        for (const workflow::Measurement& m : workflow->measurements) {
            if (inGroup(m, groupTag) && isOpen(m)) {
                // Shares ownership of the whole workflow while pointing at one entry, so the entry
                // survives a later setWorkflow.
                return Next(workflow, &m);
            }
        }
        return nullptr;
    }

    bool openOnScreen(const workflow::Measurement& m, const QString& groupTag, int index,
                      ContextType context) {
        // Recorded in either place counts as done. The subscript creates an empty list for a
        // context not yet seen, which is why this method cannot be const.
        return !isDone(m, groupTag, index, examRecords) &&
               !isDone(m, groupTag, index, screenRecords[context]);
    }

    // Looks at exam records alone and walks the active groups in tag order. If group A is fully
    // recorded and B is not, the result is B's first open measurement. Placement groups are passed
    // over, as their measurements go to the automatic list.
    void recomputeStoredNext() {
        storedNext = nullptr;
        if (!workflow) {
            return;
        }
        // Plain references: a lambda cannot capture a structured binding before C++20.
        for (const auto& entry : activeGroups) {
            const auto& tag = entry.first;
            const auto& index = entry.second.index;
            if (isPlacementGroup(tag)) {
                continue;
            }
            storedNext = firstOpen(tag, [&](const workflow::Measurement& m) {
                return !isDone(m, tag, index, examRecords);
            });
            if (storedNext) {
                return;
            }
        }
    }

    // Unlike the stored next, this considers only the first active group by tag and also counts
    // what is on screen, so a measurement just drawn is not offered again before the exam holds
    // it. Gives null unless the image is frozen.
    Next nextFor(ContextType context) {
        if (!workflow || !frozen || activeGroups.empty()) {
            return nullptr;
        }
        const exam::Group& first = activeGroups.begin()->second;
        const QString& tag = activeGroups.begin()->first;
        if (isPlacementGroup(tag)) {
            return nullptr;
        }
        return firstOpen(tag, [&](const workflow::Measurement& m) {
            return openOnScreen(m, tag, first.index, context);
        });
    }

    /// Whether the list changed.
    bool recomputeAutomatic() {
        std::vector<workflow::Measurement> fresh;
        // Filled only when the first active group by tag is a placement group; otherwise the fresh
        // list is empty, which also clears an old one.
        if (workflow && !activeGroups.empty() && isPlacementGroup(activeGroups.begin()->first)) {
            const QString& tag = activeGroups.begin()->first;
            const int index = activeGroups.begin()->second.index;
            for (const workflow::Measurement& m : workflow->measurements) {
                if (inGroup(m, tag) && openOnScreen(m, tag, index, ContextType::bColor)) {
                    fresh.push_back(m);
                }
            }
        }
        // Reporting no change here keeps an equal list from being signalled again.
        if (fresh == automatic) {
            return false;
        }
        automatic = std::move(fresh);
        return true;
    }

    boost::optional<int> firstOpenInstance(const QString& groupTag, int from) {
        // This check is what lets the loop below end: a group without a tagged measurement would
        // never have an open one at any index.
        if (!workflow || std::none_of(workflow->measurements.begin(), workflow->measurements.end(),
                                      [&](const auto& m) { return inGroup(m, groupTag); })) {
            return boost::none;
        }
        // Ends: only finitely many instances can have every measurement recorded.
        for (int index = from;; ++index) {
            // With instances 0 and 1 complete and a start at 0, the result is 2. A partly measured
            // instance counts as open.
            if (firstOpen(groupTag, [&](const workflow::Measurement& m) {
                    return openOnScreen(m, groupTag, index, ContextType::bColor);
                })) {
                return index;
            }
        }
    }
};

CascadeControl::CascadeControl(QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {}

// Defined here because the unique_ptr needs the complete Impl to destroy it.
CascadeControl::~CascadeControl() = default;

namespace {

// A template because Impl is private: a free function cannot name the Reaction type but can deduce
// it. The reaction is a local of the caller, so a receiver that calls back cannot alter it during
// these signals.
template <class Control, class Reaction>
void react(Control& control, const std::vector<workflow::Measurement>& automatic,
           const Reaction& reaction) {
    if (reaction.autoChanged) {
        emit control.autoMeasurementsChanged(automatic);
    }
    if (reaction.next) {
        emit control.createMeasurement(*reaction.next, {});
    }
    for (const QString& tag : reaction.deactivate) {
        emit control.deactivateGroup(tag);
    }
    if (reaction.activate) {
        emit control.activateGroup(*reaction.activate);
    }
}

} // namespace

void CascadeControl::setWorkflow(workflow::WorkflowPtr workflow) {
    // Must come first, since both recomputations read the workflow. No measurement is started
    // here, even on a frozen image.
    impl_->workflow = std::move(workflow);
    impl_->recomputeStoredNext();
    Impl::Reaction reaction;
    reaction.autoChanged = impl_->recomputeAutomatic();
    react(*this, impl_->automatic, reaction);
}

void CascadeControl::setActiveGroups(const std::map<QString, exam::Group>& activeGroups) {
    if (activeGroups == impl_->activeGroups) {
        return;
    }
    impl_->activeGroups = activeGroups;
    impl_->recomputeStoredNext();
    Impl::Reaction reaction;
    reaction.autoChanged = impl_->recomputeAutomatic();
    reaction.next = impl_->nextFor(ContextType::bColor);
    react(*this, impl_->automatic, reaction);
}

void CascadeControl::examUpdated(ExamPtr exam) {
    Records records;
    // Without an exam or a session the records stay empty, so everything counts as open. A trashed
    // measurement is left out and thereby opens its entry again.
    if (exam && !exam->sessions.empty()) {
        const exam::Session& session = exam->sessions.back();
        for (const exam::Measurement& m : session.measurements) {
            if (m.tag && m.group && !exam::isTrashed(session, m.id)) {
                records.push_back({m.id, m.group->tag, m.group->index, *m.tag});
            }
        }
    }
    if (records == impl_->examRecords) {
        return;
    }
    impl_->examRecords = std::move(records);
    impl_->recomputeStoredNext();
    Impl::Reaction reaction;
    reaction.autoChanged = impl_->recomputeAutomatic();
    // Relies on both recomputations above: nothing is left when no stored next exists and the
    // automatic list is empty. The tags are copied, as receivers may change the active groups
    // while the signals go out.
    if (!impl_->activeGroups.empty() && !impl_->storedNext && impl_->automatic.empty()) {
        for (const auto& active : impl_->activeGroups) {
            reaction.deactivate.push_back(active.first);
        }
    }
    react(*this, impl_->automatic, reaction);
}

void CascadeControl::onScreenUpdated(ContextType context,
                                     const std::vector<ScreenMeasurement>& measurements) {
    Records records;
    for (const ScreenMeasurement& m : measurements) {
        // A measurement still being drawn has no result and does not count as done yet.
        if (m.input && m.result && m.input->tag && m.input->group) {
            records.push_back(
                {m.input->id, m.input->group->tag, m.input->group->index, *m.input->tag});
        }
    }
    Records& stored = impl_->screenRecords[context];
    if (records == stored) {
        return;
    }
    // Must be taken before the move replaces the old list. Growing from 2 to 3 records may start
    // the next measurement; going from 3 to 2, or an exchange at equal length, does not.
    const bool longer = records.size() > stored.size();
    stored = std::move(records);
    const Records& current = stored;
    Impl::Reaction reaction;
    // The automatic list reads the screen records of this context alone.
    if (context == ContextType::bColor) {
        reaction.autoChanged = impl_->recomputeAutomatic();
    }
    if (longer) {
        reaction.next = impl_->nextFor(context);
        if (!reaction.next && !current.empty()) {
            const Record& last = current.back();
            const workflow::Group* group = impl_->groupOf(last.groupTag);
            // Only a complete instance moves on: a placement group's measurements never start
            // here, so its first placed measurement must not end the instance.
            if (group && group->cascade &&
                !impl_->firstOpen(last.groupTag, [&](const workflow::Measurement& m) {
                    return impl_->openOnScreen(m, last.groupTag, last.groupIndex, context);
                })) {
                // The search starts after the finished instance: when instance 0 is completed and
                // instance 1 is already recorded, instance 2 is requested.
                if (const auto index =
                        impl_->firstOpenInstance(last.groupTag, last.groupIndex + 1)) {
                    reaction.activate = exam::GroupRef{last.groupTag, *index};
                }
            }
        }
    }
    react(*this, impl_->automatic, reaction);
}

void CascadeControl::toggleGroup(const QString& groupTag) {
    if (impl_->activeGroups.count(groupTag)) {
        emit deactivateGroup(groupTag);
        return;
    }
    // Starts at 0, so a gap or a half-finished earlier instance is taken up before a new one.
    if (const auto index = impl_->firstOpenInstance(groupTag, 0)) {
        emit activateGroup({groupTag, *index});
    } else {
        // Reached when there is no workflow or the group has no tagged measurement in it.
        emit deactivateGroup(groupTag);
    }
}

void CascadeControl::setFrozen(bool freeze) {
    // Set before the signal, so that a receiver calling back already finds the frozen state.
    // Unfreezing changes nothing but this flag.
    impl_->frozen = freeze;
    if (freeze && impl_->storedNext) {
        // A copy: the stored next may be replaced by a receiver.
        const Impl::Next next = impl_->storedNext;
        emit createMeasurement(*next, {});
    }
}

} // namespace qov::measure

#include "moc_CascadeControl.cpp"
