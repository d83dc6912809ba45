/*
 * Keeps the list of unfinished exams in step with the patient store and turns probe, user and
 * session events into signals that start or resume an exam. Store answers return through post and
 * change the rows; the decision in startOrResume then reads those rows together with the workflow,
 * the probe, the institution and the active exam. A load that arrives while a folder is being read
 * is remembered and decided once the answer is in. The ID of the active exam is held by the
 * filter, and the unfinished count leaves out the same ID.
 */
#include "gui/exammodels/Resume.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/cloud/records/RecordHelpers.h"
#include "gui/exammodels/Naming.h"
#include "gui/screenmodels/AppNotification.h"

#include <utility>

namespace qov::model {
namespace {

QUuid idOf(const ResumeInfo& info) {
    // A row without an exam gets the null ID, which is also what the filter holds while no exam is
    // active.
    return info.exam ? info.exam->id : QUuid();
}

} // namespace

bool InactiveFilter::setActiveExamID(const QUuid& id) {
    if (id == active_) {
        return false;
    }
    active_ = id;
    invalidateFilter();
    return true;
}

bool InactiveFilter::filterAcceptsRow(int row, const QModelIndex& parent) const {
    const QModelIndex index = sourceModel()->index(row, 0, parent);
    // The ID is read through filterRole(), which the Resume constructor sets to examID; under the
    // default role this would compare display data. With no active exam active_ is null, so a row
    // with a real ID passes.
    return sourceModel()->data(index, filterRole()).toUuid() != active_;
}

// The address of the user property is kept for followUser, so that property must outlive this
// model. The folder is read last because building its rows needs probes_, user_ and the filter.
Resume::Resume(std::function<bool()> deletionCheck, patient::IStorage* storage,
               const PropertyQt<QString>& patientDir, const PropertyQt<cloud::ProbesPtr>& probes,
               const PropertyQt<cloud::UserPtr>& user, std::shared_ptr<FunctionQueue> queue,
               QObject* parent)
    : Vector(parent), deletionCheck_(std::move(deletionCheck)), storage_(storage),
      probes_(probes.get()), user_(user.get()), userSource_(&user), queue_(std::move(queue)),
      filter_(new InactiveFilter(this)) {
    // Connections made by name look up argument types by name when a call is queued, so the types
    // are registered before the connections below.
    registerNotificationType();
    qRegisterMetaType<ExamPtr>("ExamPtr");
    qRegisterMetaType<ProbeRef>("ProbeRef");
    qRegisterMetaType<workflow::WorkflowPtr>("WorkflowPtr");
    cloud::registerCloudTypes();
    filter_->setSourceModel(this);
    filter_->setFilterRole(static_cast<int>(ResumeRoles::examID));
    patientDir.connectByName(this, "onPatientDirChanged", {"QString"});
    probes.connectByName(this, "newProbesList", {"cloud::ProbesPtr"});
    user.connectByName(this, "newUserInfo", {"cloud::UserPtr"});
    onPatientDirChanged(patientDir.get());
}

template <class F>
auto Resume::post(F f) {
    // The queue is handed over weakly, so an answer still pending in the store does not keep it
    // alive.
    return WeakFunctionPost<Resume, F>(std::weak_ptr<const FunctionQueue>(queue_), this,
                                       std::move(f));
}

QHash<int, QByteArray> Resume::roleNames() const {
    return {{static_cast<int>(ResumeRoles::patientID), "patientID"},
            {static_cast<int>(ResumeRoles::dateTime), "dateTime"},
            {static_cast<int>(ResumeRoles::examID), "examID"},
            {static_cast<int>(ResumeRoles::institutionID), "institutionID"},
            {static_cast<int>(ResumeRoles::institutionName), "institutionName"}};
}

QVariant Resume::roleData(const ResumeInfo& item, ResumeRoles role) const {
    switch (role) {
    case ResumeRoles::patientID:
        return naming::patientId(item.exam);
    case ResumeRoles::dateTime:
        return naming::examTime(item.exam);
    case ResumeRoles::examID:
        return idOf(item);
    case ResumeRoles::institutionID:
        return item.institutionID ? QVariant(*item.institutionID) : QVariant();
    case ResumeRoles::institutionName:
        return item.institutionName;
    }
    return {};
}

QVariant Resume::filtered() const {
    static const int registered = qRegisterMetaType<QSortFilterProxyModel*>();
    (void)registered;
    return QVariant::fromValue(static_cast<QSortFilterProxyModel*>(filter_));
}

ResumeInfo Resume::rowFor(ExamPtr exam) const {
    ResumeInfo info;
    // The name is looked up from the institution just found, and exam is moved from last because
    // the lookup still needs it.
    info.institutionID = cloud::examInstitution(probes_, exam);
    info.institutionName = cloud::userInstitutionName(user_, info.institutionID);
    info.exam = std::move(exam);
    return info;
}

bool Resume::loaded() const {
    return workflow_ && !probe_.serial.isEmpty();
}

// The first row in list order wins. Two unset institutions compare equal, so a probe without one
// matches an exam without one. The result points into items and must be used before the rows
// change.
const ResumeInfo* Resume::firstOfInstitution(const cloud::MaybeID& institution) const {
    if (lastUsersRows_) {
        return nullptr;
    }
    for (const ResumeInfo& info : items) {
        if (info.institutionID == institution) {
            return &info;
        }
    }
    return nullptr;
}

const ResumeInfo* Resume::rowOf(const QUuid& examID) const {
    if (lastUsersRows_) {
        return nullptr;
    }
    for (const ResumeInfo& info : items) {
        if (idOf(info) == examID) {
            return &info;
        }
    }
    return nullptr;
}

QString Resume::stationName(const ProbeRef& probe) const {
    const QString name = cloud::probeName(probes_, probe.serial);
    return name.isEmpty() ? probe.serial : name;
}

void Resume::followUser() {
    newUserInfo(userSource_->get());
}

void Resume::startOrResume() {
    // Comes before active_ and the rows are read, since a change of user clears the one and rules
    // out the other.
    followUser();
    if (!loaded()) {
        emit unloadWorkflow();
        return;
    }
    // Until the folder's unfinished exams are read, a new exam would leave the one in
    // progress behind.
    if (listing_) {
        startWhenListed_ = true;
        return;
    }
    startWhenListed_ = false;
    // The exam in progress of the probe's institution goes on: another row would move the
    // user into another patient's exam.
    ExamPtr exam;
    // Example: the probe belongs to institution A, the active exam to B, and the rows are B1, A1,
    // A2. The active exam is passed over and A1 is resumed; without A1 and A2 a new exam is
    // started.
    if (active_ && cloud::examInstitution(probes_, active_) == institutionID_) {
        exam = active_;
    } else if (const ResumeInfo* row = firstOfInstitution(institutionID_)) {
        exam = row->exam;
    }
    const QString station = stationName(probe_);
    if (exam) {
        emit resumeExam(workflow_, probe_, institutionID_, exam, station);
    } else {
        emit startNewExam(workflow_, probe_, institutionID_, station);
    }
}

void Resume::setInstitution(const cloud::MaybeID& institution) {
    if (institution != institutionID_) {
        // Stored before the signal, so a slot that leads back here finds the new value and does
        // not emit again.
        institutionID_ = institution;
        emit institutionIDChanged(institutionID_);
    }
}

void Resume::loadWorkflow(WorkflowPtr workflow, ProbeRef prb) {
    chosen_ = QUuid();
    workflow_ = std::move(workflow);
    probe_ = std::move(prb);
    // Must precede startOrResume, which compares exams with institutionID_. loadedWorkflow is
    // emitted in any case, even when the decision was put off or led to unloadWorkflow.
    setInstitution(cloud::probeInstitution(probes_, probe_.serial));
    startOrResume();
    emit loadedWorkflow(workflow_);
}

// Acts just while no workflow is loaded, and leaves workflow_, probe_ and institutionID_ as they
// are; hence the institution is worked out from prb here. Unlike startOrResume it starts no new
// exam: without a fitting row nothing is emitted.
void Resume::workflowResumed(WorkflowPtr workflow, ProbeRef prb) {
    followUser();
    if (loaded()) {
        return;
    }
    const cloud::MaybeID institution = cloud::probeInstitution(probes_, prb.serial);
    // The reload of an exam the user chose resumes that exam, or none when it left the list.
    const QUuid chosen = std::exchange(chosen_, QUuid());
    // chosen_ was emptied as it was read, so the choice counts for one reload and the next falls
    // back to the first row of the institution.
    const ResumeInfo* row = chosen.isNull() ? firstOfInstitution(institution) : rowOf(chosen);
    if (row) {
        emit resumeExam(workflow, prb, institution, row->exam, stationName(prb));
    }
}

void Resume::reviewExam(QUuid examID) {
    if (loaded() || lastUsersRows_) {
        return;
    }
    for (const ResumeInfo& info : items) {
        if (idOf(info) == examID && !info.exam->sessions.empty()) {
            // Set before the signal, because a directly connected slot may bring workflowResumed
            // back before the emit returns. The loop is left right after it, as such slots may
            // also change items. An exam without sessions names no workflow or probe to reload and
            // is passed over.
            chosen_ = examID;
            const exam::Session& last = info.exam->sessions.back();
            emit reloadWorkflow(last.application, last.workflowID,
                                ProbeRef(last.probeModel, last.probeSerial, boost::none));
            return;
        }
    }
}

// active_ and the rows stay, so loading a probe of the same institution again goes on with the
// exam in progress.
void Resume::onUnloadWorkflow() {
    workflow_.reset();
    probe_ = ProbeRef();
    setInstitution(boost::none);
}

void Resume::discardExam(QUuid examID) {
    // The active exam is refused before the user is asked, and a missing deletionCheck_ counts as
    // a refusal.
    if (examID == filter_->activeExamID() || !(deletionCheck_ && deletionCheck_())) {
        return;
    }
    QOV_LOG(info) << "User chose to discard exam " << examID.toString().toStdString()
                  << " (from resumable list)";
    // The answer carries the exam's ID rather than a row number, since rows may have moved by the
    // time the store replies. The row goes after the deletion succeeded, not before.
    storage_->deleteExam(
        examID, post([examID](Resume* self, const patient::MaybeError& error) {
            if (error) {
                // The row stays: the exam is still in the store.
                QOV_LOG(error) << "Failed to delete exam " << examID.toString().toStdString()
                               << ": " << error->toStdString();
                emit self->notify(NotificationType::error, tr("Failed to delete the exam."));
                return;
            }
            self->removeExam(examID);
        }));
}

void Resume::removeExam(const QUuid& examID) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (idOf(items[i]) == examID) {
            // The same index is passed as first and last, so one row goes; the loop stops there
            // because the later indices have shifted. An unknown ID leaves the list as it was.
            removeItems(static_cast<int>(i), static_cast<int>(i));
            break;
        }
    }
    recount();
}

void Resume::onExamCompleted(ExamPtr examPtr) {
    if (examPtr) {
        removeExam(examPtr->id);
    }
}

void Resume::onExamDiscarded(QUuid examID) {
    removeExam(examID);
}

void Resume::onExamEnded() {
    // Cleared before startOrResume, which would otherwise pick the exam that has just ended as the
    // active one.
    active_.reset();
    filter_->setActiveExamID(QUuid());
    startOrResume();
}

void Resume::onExamSessionStarted(ExamPtr exam, cloud::MaybeID /*institutionID*/) {
    active_ = exam;
    filter_->setActiveExamID(exam ? exam->id : QUuid());
    recount();
}

void Resume::onExamStored(ExamPtr exam) {
    if (!exam) {
        return;
    }
    // Swaps in the stored state, so a later resume of the active exam hands out this version and
    // not the one its session started with.
    if (active_ && active_->id == exam->id) {
        active_ = exam;
    }
    ResumeInfo fresh = rowFor(std::move(exam));
    addOrUpdate(
        std::move(fresh),
        [](const ResumeInfo& a, const ResumeInfo& b) { return idOf(a) == idOf(b); },
        [this](const ResumeInfo& old, const ResumeInfo& now) {
            // Rows are paired by exam ID, so that role cannot differ and is not compared. The
            // others are compared through roleData, that is, as views see them.
            QVector<int> roles;
            for (const ResumeRoles role :
                 {ResumeRoles::patientID, ResumeRoles::dateTime, ResumeRoles::institutionID,
                  ResumeRoles::institutionName}) {
                if (roleData(old, role) != roleData(now, role)) {
                    roles << static_cast<int>(role);
                }
            }
            return roles;
        });
}

void Resume::onPatientDirChanged(QString patientDir) {
    // An answer for an earlier folder (or an earlier load of this one) is dropped.
    const unsigned generation = ++generation_;
    lastUsersRows_ = false;
    if (patientDir.isEmpty()) {
        listing_ = false;
        setItems({});
        recount();
        startWaiting();
        return;
    }
    listing_ = true;
    storage_->loadInProgressExams(
        {0}, post([generation](Resume* self, const patient::MaybeError& error,
                               const std::vector<patient::ExamEntry>& entries) {
            if (generation != self->generation_) {
                return;
            }
            // After a failed load the list ends up empty and a waiting load still gets its
            // decision. One unreadable entry is left out without losing the others.
            std::vector<ResumeInfo> rows;
            if (error) {
                QOV_LOG(error) << "Failed to load in progress exams: " << error->toStdString();
            } else {
                for (const patient::ExamEntry& entry : entries) {
                    if (!entry.error && entry.exam) {
                        rows.push_back(self->rowFor(entry.exam));
                    }
                }
            }
            // startWaiting has to come after both steps: with listing_ still set the decision
            // would be put off again, and without the new rows it would miss the exam to resume.
            self->listing_ = false;
            self->setItems(std::move(rows));
            self->recount();
            emit self->examsLoaded();
            self->startWaiting();
        }));
}

void Resume::startWaiting() {
    // The flag is cleared before loaded() is asked, so a request whose workflow was unloaded in
    // the meantime is forgotten instead of being answered with unloadWorkflow.
    if (std::exchange(startWhenListed_, false) && loaded()) {
        startOrResume();
    }
}

void Resume::newProbesList(cloud::ProbesPtr probes) {
    probes_ = std::move(probes);
    // The loaded probe may now belong to another institution. That is announced, but no exam is
    // started or resumed because of it.
    setInstitution(cloud::probeInstitution(probes_, probe_.serial));
    for (std::size_t i = 0; i < items.size(); ++i) {
        ResumeInfo& info = items[i];
        QVector<int> roles;
        const cloud::MaybeID institution = cloud::examInstitution(probes_, info.exam);
        if (institution != info.institutionID) {
            info.institutionID = institution;
            roles << static_cast<int>(ResumeRoles::institutionID);
        }
        // Uses the institution updated just above, so an exam that moved gets its new name in the
        // same pass and one notification covers both roles.
        const QString name = cloud::userInstitutionName(user_, info.institutionID);
        if (name != info.institutionName) {
            info.institutionName = name;
            roles << static_cast<int>(ResumeRoles::institutionName);
        }
        if (!roles.isEmpty()) {
            notifyChanged(static_cast<int>(i), roles);
        }
    }
}

// Can run twice for one change, from followUser and from the property's own signal; the loop at
// the end reports just the names that differ, so a repeat stays quiet there. user_ is replaced
// after the comparison, which needs the previous user.
void Resume::newUserInfo(cloud::UserPtr userInfo) {
    if (!cloud::sameUser(user_, userInfo)) {
        // The rows and the exam in progress are the last user's: none of them is resumed
        // for the next user, whose rows come with their patient folder.
        chosen_ = QUuid();
        active_.reset();
        filter_->setActiveExamID(QUuid());
        lastUsersRows_ = true;
        recount();
    }
    user_ = std::move(userInfo);
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString name = cloud::userInstitutionName(user_, items[i].institutionID);
        if (name != items[i].institutionName) {
            items[i].institutionName = name;
            notifyChanged(static_cast<int>(i), {static_cast<int>(ResumeRoles::institutionName)});
        }
    }
}

void Resume::recount() {
    const QUuid active = filter_->activeExamID();
    // Counts the rows themselves and not the filter's. With three rows, one of them active, the
    // result is 2; if the active exam is not listed it is 3.
    const int count = static_cast<int>(std::count_if(
        items.begin(), items.end(), [&](const ResumeInfo& info) { return idOf(info) != active; }));
    if (count != unfinished_) {
        unfinished_ = count;
        emit unfinishedExamCountChanged(unfinished_);
    }
}

} // namespace qov::model

#include "moc_Resume.cpp"
