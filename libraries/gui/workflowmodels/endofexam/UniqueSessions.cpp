/*
 * Groups the sessions of an exam whose workflows have the same forms and announces one session for
 * the selected group. setExam rebuilds the groups and their labels and returns the selection to
 * the first group, while setSelected only moves the selection. Both announce through
 * emitSelection, which emits sessionChosen with the group's first session, or clearExam when there
 * is none. The workflow and name lookups are functions handed to the constructor, and a failed
 * workflow lookup still leaves its session in a group.
 */
#include "gui/workflowmodels/endofexam/UniqueSessions.h"

#include "gui/report/CatalogueNames.h"
#include "gui/workflow/MetaTypes.h"
#include "gui/workflow/WorkflowList.h"

#include "core/log/Log.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace qov::workflow {

namespace {

// Two missing workflows match each other. Otherwise the same id and application are enough, and so
// are equal patient, indications and impressions, even if the ids differ.
bool sameForms(const WorkflowPtr& a, const WorkflowPtr& b) {
    if (!a || !b) {
        return !a && !b;
    }
    return (a->id == b->id && a->application == b->application) ||
           (a->patient == b->patient && a->indications == b->indications &&
            a->impressions == b->impressions);
}

// The pointer leads into exam.sessions, so it is valid only while that exam is alive and
// unchanged.
const exam::Session* findSession(const exam::Exam& exam, const QUuid& id) {
    const auto found = std::find_if(exam.sessions.begin(), exam.sessions.end(),
                                    [&id](const exam::Session& s) { return s.id == id; });
    return found == exam.sessions.end() ? nullptr : &*found;
}

/// The session's workflow, or none when the lookup fails (logged): a failed lookup must not
/// leave the groups half built and the owner without an announcement.
WorkflowPtr workflowOf(const UniqueSessions::FindWorkflow& find, const exam::Session& session) {
    try {
        return find(session.application, session.workflowID);
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Unable to find the workflow of session "
                       << session.id.toString().toStdString() << ": " << e.what();
        return nullptr;
    }
}

/// The name, or `fallback` when there is none.
QString nameOr(const UniqueSessions::NameOf& name, const exam::Session& session,
               const QString& fallback) {
    try {
        return name(session);
    } catch (const std::runtime_error&) {
        return fallback;
    }
}

} // namespace

UniqueSessions::UniqueSessions(QObject* parent)
    : UniqueSessions(&findWorkflow, &report::applicationName, &report::probeModelName, parent) {}

UniqueSessions::UniqueSessions(FindWorkflow findWorkflow, NameOf applicationName,
                               NameOf probeModelName, QObject* parent)
    : QObject(parent), findWorkflow_(std::move(findWorkflow)),
      applicationName_(std::move(applicationName)), probeModelName_(std::move(probeModelName)) {
    registerTypes();
    static const bool registered = [] {
        qRegisterMetaType<exam::Exam>("exam::Exam");
        qRegisterMetaType<exam::Session>("exam::Session");
        return true;
    }();
    (void)registered;
}

UniqueSessions::~UniqueSessions() = default;

void UniqueSessions::setExam(ExamPtr exam) {
    exam_ = std::move(exam);
    groups_.clear();
    if (exam_) {
        for (const exam::Session& session : exam_->sessions) {
            WorkflowPtr workflow = workflowOf(findWorkflow_, session);
            // A session is compared with the workflow of each group's first session. If sessions 1
            // and 3 share a workflow and session 2 has other forms, the groups are {1, 3} and {2}.
            const auto group = std::find_if(groups_.begin(), groups_.end(), [&](const Group& g) {
                return sameForms(g.workflow, workflow);
            });
            if (group != groups_.end()) {
                group->sessions.push_back(session.id);
            } else {
                groups_.push_back({{session.id}, std::move(workflow)});
            }
        }
    }
    QStringList choices;
    for (const Group& group : groups_) {
        choices << label(group);
    }
    if (choices != choices_) {
        choices_ = choices;
        emit choicesChanged(choices_);
    }
    if (selected_ != 0) {
        selected_ = 0;
        emit selectedChanged(0);
    }
    // Runs even if the labels and the selection are unchanged, since the sessions behind them may
    // be new.
    emitSelection();
}

void UniqueSessions::setSelected(int selected) {
    // With two groups only 0 and 1 are accepted, and choosing the current one again announces
    // nothing.
    if (selected == selected_ || selected < 0 || selected >= static_cast<int>(groups_.size())) {
        return;
    }
    selected_ = selected;
    emit selectedChanged(selected_);
    emitSelection();
}

// Expects exam_ to be set, which holds whenever there is a group. Sessions with the same
// application and probe texts add them once.
QString UniqueSessions::label(const Group& group) const {
    QStringList texts;
    for (const QUuid& id : group.sessions) {
        if (const exam::Session* session = findSession(*exam_, id)) {
            // The two-argument form of arg replaces both markers in one pass, so a %2 inside a
            // name stays as it is.
            const QString text = QStringLiteral("%1 (%2)").arg(
                nameOr(applicationName_, *session, session->application),
                nameOr(probeModelName_, *session, session->probeModel));
            if (!texts.contains(text)) {
                texts << text;
            }
        }
    }
    return texts.join(QStringLiteral(", "));
}

void UniqueSessions::emitSelection() {
    if (exam_ && selected_ >= 0 && selected_ < static_cast<int>(groups_.size())) {
        const Group& group = groups_[static_cast<std::size_t>(selected_)];
        if (!group.sessions.empty()) {
            if (const exam::Session* session = findSession(*exam_, group.sessions.front())) {
                emit sessionChosen(*exam_, *session, group.workflow);
                return;
            }
        }
    }
    // Reached without an exam or with one that has no sessions.
    emit clearExam();
}

} // namespace qov::workflow

#include "moc_UniqueSessions.cpp"
