/*
 * Holds the exam in progress and files patient fields, measurements and captures into it. Edits
 * change exam_; updateExam then publishes an immutable copy and writes it once it has content. A
 * capture names the exam and session it was taken in, so a late one is filed there or refused,
 * never moved to another exam. Recordings and image writes can outlast an exam, so recordings_,
 * storing_, examsLeftRecording_ and ended_ track what is still open. Storage results come back
 * through post and can correct a record after its exam has ended.
 */
#include "gui/exammodels/CurrentExam.h"

#include "core/enums/Names.h"
#include "core/exam/WorklistFields.h"
#include "core/image/Image.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/capturemodels/CaptureMeasurements.h"
#include "gui/screenmodels/AppNotification.h"
#include "gui/workflow/Workflow.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace qov::model {
namespace {

std::string idText(const QUuid& id) {
    return id.toString().toStdString();
}

// A value without a name gives "unknown", so log lines can be built for any type.
std::string typeText(CaptureType type) {
    const auto name = enums::tryToString(type);
    return name ? std::string(*name) : std::string("unknown");
}

bool contains(const std::vector<QUuid>& ids, const QUuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The static initializer runs once per process, however many exams are constructed. Qt needs these
// registrations to carry the types through queued connections and to find them by name.
void registerTypes() {
    static const bool done = [] {
        registerNotificationType();
        qRegisterMetaType<ExamPtr>("ExamPtr");
        qRegisterMetaType<cloud::MaybeID>("cloud::MaybeID");
        qRegisterMetaType<cloud::UserPtr>("cloud::UserPtr");
        qRegisterMetaType<ProbeRef>("ProbeRef");
        qRegisterMetaType<workflow::WorkflowPtr>("WorkflowPtr");
        qRegisterMetaType<CaptureTarget>();
        return true;
    }();
    (void)done;
}

} // namespace

// The user is read once here; later changes arrive through onNewUserInfo. The storage is a plain
// pointer that this class does not delete, so it must outlive the exam.
CurrentExam::CurrentExam(std::function<bool()> deletionCheck, patient::IStorage* storage,
                         std::shared_ptr<FunctionQueue> queue,
                         const PropertyQt<cloud::UserPtr>& user, QObject* parent)
    : QObject(parent), deletionCheck_(std::move(deletionCheck)), queue_(std::move(queue)),
      storage_(storage), user_(user.get()),
      institutionID_(this, &CurrentExam::institutionIDChanged, boost::none) {
    registerTypes();
    // The slot and its argument type are given as text, so the compiler does not notice when
    // onNewUserInfo is renamed or its parameter changes.
    user.connectByName(this, "onNewUserInfo", {"cloud::UserPtr"});
}

CurrentExam::~CurrentExam() = default;

template <class F>
auto CurrentExam::post(F f) {
    // Wraps a storage callback so that it is run through the queue with this object as its first
    // argument. The queue is held weakly, so a pending callback does not keep it alive.
    return WeakFunctionPost<CurrentExam, F>(std::weak_ptr<const FunctionQueue>(queue_), this,
                                            std::move(f));
}

// Without an exam this is the null id, which recording() and captureTarget() treat as no exam.
QUuid CurrentExam::examID() const {
    return exam_ ? exam_->id : QUuid();
}

// Each change to exam_ that others should see ends here. Without an exam the published record is
// cleared and a null pointer is announced.
void CurrentExam::updateExam() {
    if (!exam_) {
        published_.reset();
        emit examUpdated(published_);
        return;
    }
    // The stamp is applied before the comparison because it is part of the record: a new user or
    // station name alone can make the record differ from the published one.
    exam::refreshStamp(stamp_, *exam_, user_, stationName_);
    exam::applyStamp(stamp_, *exam_);
    // A call that changed nothing neither signals nor writes.
    if (published_ && *published_ == *exam_) {
        return;
    }
    // A fresh copy is published each time, so whoever holds an earlier pointer keeps the state
    // they were given.
    published_ = std::make_shared<const exam::Exam>(*exam_);
    emit examUpdated(published_);
    // An exam without content is shown but not stored, so starting an exam and leaving it
    // untouched writes no record.
    if (!exam::hasContent(stamp_, *exam_)) {
        return;
    }
    emit examStored(published_);
    write(published_);
}

// Hands the record to the storage without waiting. The callback keeps only the id for its message;
// a failure is reported and logged, but the write is not repeated here.
void CurrentExam::write(const ExamPtr& exam) {
    const QUuid id = exam->id;
    auto done = post([id](CurrentExam* self, const patient::MaybeError& error) {
        if (error) {
            emit self->notify(NotificationType::error, tr("Failed to store patient data."));
            QOV_LOG(fatal) << "Failed to update metadata for exam " << idText(id) << ": "
                           << error->toStdString();
        }
    });
    storage_->updateExam(exam, std::move(done));
}

// Without a workflow the application and workflow id keep their defaults. resumeExam also uses the
// result as a pattern to look for an earlier session that matches.
exam::Session CurrentExam::newSession(const WorkflowPtr& workflow, const ProbeRef& probe,
                                      const cloud::MaybeID& institution) const {
    exam::Session session;
    session.id = QUuid::createUuid();
    if (workflow) {
        session.application = workflow->application;
        session.workflowID = workflow->id;
    }
    session.probeSerial = probe.serial;
    session.probeModel = probe.model;
    session.start = QDateTime::currentDateTime();
    session.institutionID = institution;
    return session;
}

void CurrentExam::announceStart(const WorkflowPtr& workflow, const ProbeRef& probe,
                                const cloud::MaybeID& institution) {
    // The record is published first, so that receivers of the signals below already get the new
    // exam. The last session is the one captures go into, so both callers append it before they
    // come here.
    updateExam();
    emit examFieldsLoaded();
    emit examStartedOrResumed(workflow, probe);
    emit examSessionStarted(published_, institution);
    emit captureTargetChanged({exam_->id, exam_->sessions.back().id});
    institutionID_.set(institution);
    emit activeChanged(true);
}

// Replaces whatever exam_ held; an exam still open is neither completed nor closed by this call.
void CurrentExam::startNewExam(WorkflowPtr workflow, ProbeRef prb, cloud::MaybeID institution,
                               QString stationName) {
    stationName_ = std::move(stationName);
    exam_ = exam::Exam{};
    exam_->id = QUuid::createUuid();
    exam_->sessions.push_back(newSession(workflow, prb, institution));
    announceStart(workflow, prb, institution);
}

// Continues a stored exam: empty sessions are dropped, then today's matching session is reopened
// or a new one is appended.
void CurrentExam::resumeExam(WorkflowPtr workflow, ProbeRef prb, cloud::MaybeID institution,
                             ExamPtr exam, QString stationName) {
    stationName_ = std::move(stationName);
    exam_ = exam ? *exam : exam::Exam{};
    auto& sessions = exam_->sessions;
    // A session still recording, or that a capture on its way was taken in, keeps its place
    // for what is to come.
    const auto awaited = [this](const exam::Session& s) {
        // Both ids must match, since recordings and captures on their way may belong to another
        // exam.
        const auto in = [&](const CaptureTarget& t) {
            return t.examID == exam_->id && t.sessionID == s.id;
        };
        return std::any_of(recordings_.begin(), recordings_.end(), in) ||
               std::any_of(inFlight_.begin(), inFlight_.end(), in);
    };
    sessions.erase(
        std::remove_if(sessions.begin(), sessions.end(),
                       [&](const exam::Session& s) { return !s.hasContent() && !awaited(s); }),
        sessions.end());
    // Built before the search because its application and workflow id are compared; if a match is
    // found, this session is thrown away.
    exam::Session probeSession = newSession(workflow, prb, institution);
    const QDate today = QDate::currentDate();
    // A session counts as the same with equal application, workflow and probe that began on
    // today's local date. One begun at 09:00 is continued at 14:00 with the same probe; on the
    // next day, or with another probe, a new session begins.
    const auto same = std::find_if(sessions.begin(), sessions.end(), [&](const exam::Session& s) {
        return s.application == probeSession.application &&
               s.workflowID == probeSession.workflowID && s.probeModel == prb.model &&
               s.probeSerial == prb.serial && s.start.toLocalTime().date() == today;
    });
    if (same != sessions.end()) {
        // The match is moved to the end, because the last session is the current one for
        // finishExam, setLocation and the capture target. It is taken out and erased before
        // push_back, which would invalidate the iterator.
        exam::Session reopened = std::move(*same);
        sessions.erase(same);
        if (!reopened.institutionID) {
            reopened.institutionID = institution;
        }
        // An open session has no end time; finishExam sets it again.
        reopened.end = boost::none;
        sessions.push_back(std::move(reopened));
    } else {
        sessions.push_back(std::move(probeSession));
    }
    announceStart(workflow, prb, institution);
}

// Clears the exam and tells the receivers. updateExam comes last and publishes the null record, so
// code that still needs published_ must use it before this call. The examEnded signal is left to
// the callers.
void CurrentExam::endExam() {
    exam_ = boost::none;
    emit captureTargetChanged({});
    institutionID_.set(boost::none);
    emit activeChanged(false);
    updateExam();
}

// The null id never counts as recording, so the question can be asked when there is no exam.
bool CurrentExam::recording(const QUuid& examID) const {
    return !examID.isNull() &&
           std::any_of(recordings_.begin(), recordings_.end(),
                       [&](const CaptureTarget& t) { return t.examID == examID; });
}

// Needs an exam. True means that a recording still runs and the caller must return: recordingEnded
// repeats the finish or close once the clip is filed. If the user asks again with the other
// choice, the later one counts.
bool CurrentExam::waitForRecording(bool finish) {
    if (!recording(exam_->id)) {
        return false;
    }
    if (!ending_) {
        QOV_LOG(info) << "Exam " << idText(exam_->id) << " ends once its cine recording is filed";
    }
    // This is set before the signal, because a receiver may end the recording and call
    // recordingEnded while the signal is still being delivered.
    ending_ = Ending{exam_->id, finish};
    emit endRecording();
    return true;
}

void CurrentExam::recordingStarted(CaptureTarget target) {
    // Added before the signal below, so that a recordingEnded called in answer to it finds the
    // entry.
    recordings_.push_back(target);
    // The exam it records for is ending: the recording ends at once.
    if (ending_ && ending_->examID == target.examID) {
        emit endRecording();
    }
}

// Removes one matching entry and does the rest only when no other recording of that exam runs.
// With two recordings, the first end changes only the list, and the second one completes the exam.
void CurrentExam::recordingEnded(CaptureTarget target) {
    const auto found = std::find(recordings_.begin(), recordings_.end(), target);
    if (found != recordings_.end()) {
        recordings_.erase(found);
    }
    if (recording(target.examID)) {
        return;
    }
    // The mark made by discardExam is needed only while a clip of that exam may still arrive.
    discarded_.erase(std::remove(discarded_.begin(), discarded_.end(), target.examID),
                     discarded_.end());
    const auto left = findExamLeftRecording(target.examID);
    if (left != examsLeftRecording_.end()) {
        QOV_LOG(info) << "Exam " << idText(target.examID)
                      << " of the last user is closed unfinished with its recordings filed";
        // The record is handed on before its entry is erased. If images are still being stored,
        // imagesStored finds the exam in ended_ from then on, and a failed capture can still be
        // taken out.
        keepEnded(target.examID, std::make_shared<const exam::Exam>(left->exam), false);
        examsLeftRecording_.erase(left);
        return;
    }
    if (!ending_ || ending_->examID != target.examID) {
        return;
    }
    // The request is copied and cleared before it is carried out, so it is used once and cannot
    // act on a later exam.
    const Ending ending = *ending_;
    ending_ = boost::none;
    // The exam may have been replaced while the recording ran; then there is nothing left to
    // finish.
    if (exam_ && exam_->id == ending.examID) {
        if (ending.finish) {
            finishExam();
        } else {
            closeExam();
        }
    }
}

std::vector<QUuid> CurrentExam::examsLeftRecording() const {
    std::vector<QUuid> ids;
    for (const ExamLeftRecording& left : examsLeftRecording_) {
        ids.push_back(left.exam.id);
    }
    return ids;
}

// Needs an exam with a running recording. Instead of keeping the exam open until the clip is
// filed, it is moved aside so that the next user can start at once.
void CurrentExam::leaveRecording(cloud::UserPtr last) {
    QOV_LOG(info) << "Exam " << idText(exam_->id)
                  << " is closed unfinished; its cine recording is filed in it";
    if (ending_ && ending_->examID == exam_->id) {
        ending_ = boost::none;
    }
    // The stamp, user and station name move along, because later writes of this exam must carry
    // those and not the next user's. The entry has to exist before endRecording is emitted, so
    // that the arriving clip finds its exam through filingExam.
    examsLeftRecording_.push_back({std::move(*exam_), stamp_, std::move(last), stationName_});
    endExam();
    emit endRecording();
    emit examEnded();
}

std::vector<CurrentExam::ExamLeftRecording>::iterator
CurrentExam::findExamLeftRecording(const QUuid& examID) {
    return std::find_if(examsLeftRecording_.begin(), examsLeftRecording_.end(),
                        [&](const ExamLeftRecording& left) { return left.exam.id == examID; });
}

// Writes an exam that was moved aside, stamped with the user and station kept beside it. With
// `always` even a record without content is written, which is needed after a failed capture was
// taken out of it.
void CurrentExam::storeExamLeftRecording(const QUuid& examID, bool always) {
    const auto left = findExamLeftRecording(examID);
    if (left == examsLeftRecording_.end()) {
        return;
    }
    exam::refreshStamp(left->stamp, left->exam, left->user, left->stationName);
    exam::applyStamp(left->stamp, left->exam);
    if (always || exam::hasContent(left->stamp, left->exam)) {
        write(std::make_shared<const exam::Exam>(left->exam));
    }
}

// Finds the exam a capture may still be filed in: the current one or one moved aside. The pointer
// goes into exam_ or into the list, so it must not be kept across a change of either.
exam::Exam* CurrentExam::filingExam(const QUuid& examID) {
    if (exam_ && exam_->id == examID) {
        return &*exam_;
    }
    const auto left = findExamLeftRecording(examID);
    return left == examsLeftRecording_.end() ? nullptr : &left->exam;
}

void CurrentExam::captureInFlight(CaptureTarget target) {
    // One entry is added per call and captureLanded removes one, so two captures on their way to
    // the same session need two landings. Until then resumeExam keeps that session even when it is
    // empty.
    inFlight_.push_back(target);
}

void CurrentExam::captureLanded(CaptureTarget target) {
    const auto found = std::find(inFlight_.begin(), inFlight_.end(), target);
    if (found != inFlight_.end()) {
        inFlight_.erase(found);
    }
}

// Completes the exam, or puts that off while a recording runs. The examEnded signal is also sent
// when there was no exam, but not when the completion was put off.
void CurrentExam::finishExam() {
    if (exam_ && waitForRecording(true)) {
        return;
    }
    if (exam_) {
        const QDateTime now = QDateTime::currentDateTime();
        if (!exam_->sessions.empty()) {
            // Set before updateExam, so that the end time is in the record that is published,
            // written and announced as completed.
            exam_->sessions.back().end = now;
        }
        updateExam();
        const QUuid id = exam_->id;
        // Asked for after updateExam has handed over the final record. The callback works with the
        // copied id, because exam_ is already cleared when a later answer arrives.
        storage_->setExamCompleted(
            id, true, now, boost::none,
            post([id](CurrentExam* self, const patient::MaybeError& error) {
                if (error) {
                    QOV_LOG(fatal) << "Failed to mark exam " << idText(id)
                                   << " as complete: " << error->toStdString();
                    emit self->notify(NotificationType::error,
                                      tr("Failed to mark the exam as complete."));
                } else {
                    QOV_LOG(info) << "User chose to submit exam " << idText(id);
                }
            }));
        emit examCompleted(published_);
        // Called before endExam, which resets published_. If images are still being stored, the
        // record stays available for a correction.
        keepEnded(id, published_, false);
        endExam();
    }
    emit examEnded();
}

// Deletes the exam without waiting for a recording. If the user refuses the deletion, the exam
// stays open and examEnded is not sent.
void CurrentExam::discardExam() {
    if (exam_) {
        const bool holdsCaptures =
            std::any_of(exam_->sessions.begin(), exam_->sessions.end(), [](const exam::Session& s) {
                return std::any_of(
                    s.captures.begin(), s.captures.end(),
                    [&](const exam::Capture& c) { return !contains(s.trash, c.id); });
            });
        // The user is asked only if some capture is not in the trash: with two captures, both
        // trashed, the exam goes without a question. A missing check counts as a refusal.
        if (holdsCaptures && !(deletionCheck_ && deletionCheck_())) {
            return;
        }
        const QUuid id = exam_->id;
        // The clip of a running recording goes with the exam.
        ending_ = boost::none;
        if (recording(id)) {
            // The mark precedes the signal, so that a clip delivered in answer to it is dropped by
            // captureTarget rather than reported as a failure.
            discarded_.push_back(id);
            emit endRecording();
        }
        emit examDiscarded(id);
        // Its images go with it, stored or not.
        storing_.erase(
            std::remove_if(storing_.begin(), storing_.end(),
                           [&](const std::pair<QUuid, QUuid>& s) { return s.first == id; }),
            storing_.end());
        QOV_LOG(info) << "User chose to discard exam " << idText(id) << " (from end exam options)";
        storage_->deleteExam(
            id, post([id](CurrentExam* self, const patient::MaybeError& error) {
                if (error) {
                    QOV_LOG(error) << "Failed to discard exam " << idText(id)
                                   << " from end exam options: " << error->toStdString();
                    emit self->notify(NotificationType::error, tr("Failed to delete the exam."));
                }
            }));
        endExam();
    }
    emit examEnded();
}

// Leaves the exam unfinished: no end time is set and the storage is not told that it is complete.
// As in finishExam, a running recording puts this off.
void CurrentExam::closeExam() {
    if (exam_ && waitForRecording(false)) {
        return;
    }
    if (exam_) {
        // Passing true makes a later correction go out as examStored, the signal used for exams
        // that are still open.
        keepEnded(exam_->id, published_, true);
    }
    endExam();
    emit examEnded();
}

namespace {

const std::string patientIdTag = enums::toString(exam::KnownFields::patientId);

template <std::size_t N>
bool listed(const exam::KnownFields (&fields)[N], const std::string& tag) {
    // The fields are compared by the names their enum values give, the same names that serve as
    // keys in the value maps.
    return std::any_of(std::begin(fields), std::end(fields),
                       [&](exam::KnownFields field) { return enums::toString(field) == tag; });
}

/// A field that a worklist item can fill.
bool fromWorklist(const std::string& tag) {
    return listed(exam::worklistFields, tag);
}

/// A field that only a worklist gives: the patient form does not edit it.
bool onlyFromWorklist(const std::string& tag) {
    return fromWorklist(tag) && !listed(exam::formWorklistFields, tag);
}

/// Removes every value whose tag `drop` accepts, from each of the value maps.
template <class Drop>
void eraseFields(exam::FieldInfo& fields, Drop drop) {
    // The maps hold different value types, hence the generic lambda. erase returns the following
    // element, so the iterator stays valid through the loop.
    const auto eraseFrom = [&](auto& values) {
        for (auto it = values.begin(); it != values.end();) {
            it = drop(it->first) ? values.erase(it) : std::next(it);
        }
    };
    eraseFrom(fields.texts);
    eraseFrom(fields.dates);
    eraseFrom(fields.integers);
    eraseFrom(fields.dateTimes);
    eraseFrom(fields.flags);
}

/// `to` with `from`'s values set over it.
void setFields(exam::FieldInfo& to, const exam::FieldInfo& from) {
    // Keys that `from` does not have are left alone in `to`; a caller that wants a replacement
    // erases the old values first.
    const auto setFrom = [](auto& target, const auto& values) {
        for (const auto& [key, value] : values) {
            target[key] = value;
        }
    };
    setFrom(to.texts, from.texts);
    setFrom(to.dates, from.dates);
    setFrom(to.integers, from.integers);
    setFrom(to.dateTimes, from.dateTimes);
    setFrom(to.flags, from.flags);
}

} // namespace

// The patient id the exam got from a worklist item, or none if no order was picked. Needs an exam.
// A pick remembered for another exam does not count.
boost::optional<QString> CurrentExam::pickedPatientId() const {
    if (pick_ && pick_->first == exam_->id) {
        return pick_->second;
    }
    // Picked before it was stored and resumed: only a worklist item gives a study UID, and
    // a retyped patient id drops it.
    if (!exam_->patient.text(enums::toString(exam::KnownFields::studyInstanceUid)).isEmpty()) {
        return exam_->patient.text(patientIdTag);
    }
    return boost::none;
}

// Takes one edited value, stores it by its variant type and publishes the exam if the value really
// changed. A patient id that no longer matches the picked order also removes that order's values.
void CurrentExam::fieldChanged(exam::FieldCategory category, QString tag, QVariant value) {
    if (!exam_) {
        QOV_LOG(error) << "Unable to set field '" << tag.toStdString() << "' for unstarted exam";
        return;
    }
    // An unsupported category or value type is thrown and caught within this method: it ends as a
    // log line and the exam is not published.
    try {
        exam::FieldInfo* info = nullptr;
        switch (category) {
        case exam::FieldCategory::patient:
            info = &exam_->patient;
            break;
        case exam::FieldCategory::indications:
            info = &exam_->indications;
            break;
        case exam::FieldCategory::impressions:
            info = &exam_->impressions;
            break;
        }
        if (!info) {
            throw std::runtime_error("Unable to set field '" + tag.toStdString() +
                                     "' for unknown category " +
                                     std::to_string(static_cast<int>(category)));
        }
        const std::string key = tag.toUtf8().toStdString();
        // Read before the new value is stored, because for a resumed exam the picked id is the one
        // that is about to be overwritten.
        const boost::optional<QString> picked =
            category == exam::FieldCategory::patient && key == patientIdTag ? pickedPatientId()
                                                                            : boost::none;
        bool changed = false;
        switch (static_cast<QMetaType::Type>(value.userType())) {
        case QMetaType::Bool: {
            // An absent flag reads as false: adding a false one is published with the next change.
            const auto found = info->flags.find(key);
            // Compares what the flag reads as, not whether it is present: absent to false is no
            // change, absent to true is one.
            changed = (found != info->flags.end() && found->second) != value.toBool();
            info->flags[key] = value.toBool();
            break;
        }
        case QMetaType::QString:
            // An empty text removes the key, so a cleared field is the same as one never filled
            // in.
            changed = info->text(key) != value.toString();
            if (value.toString().isEmpty()) {
                info->texts.erase(key);
            } else {
                info->texts[key] = value.toString();
            }
            break;
        case QMetaType::QDate:
        case QMetaType::QDateTime: {
            // A date with a time is reduced to its date. An invalid date clears the field, which
            // counts as a change only if there was a value.
            const QDate date = value.toDate();
            const QDate old = info->date(key);
            changed = date.isValid() ? old != date : info->dates.count(key) != 0;
            if (date.isValid()) {
                info->dates[key] = date;
            } else {
                info->dates.erase(key);
            }
            break;
        }
        default:
            throw std::runtime_error("Unable to set field '" + tag.toStdString() +
                                     "' for variant type: " + std::to_string(value.userType()));
        }
        // Another patient than the picked one: the picked order is not theirs.
        if (picked && info->text(key) != *picked) {
            // If A-1 was picked and B-2 is typed, the study UID goes, while values the form edits,
            // such as the names, stay.
            eraseFields(exam_->patient, onlyFromWorklist);
            // Forgetting the pick makes this final: typing A-1 again does not bring the order
            // back.
            pick_ = boost::none;
            QOV_LOG(info) << "The patient id is no longer the worklist item's: the values of "
                             "its order are dropped";
        }
        if (changed) {
            updateExam();
        }
    } catch (const std::runtime_error& e) {
        QOV_LOG(error) << e.what();
    }
}

// Takes the fields of a picked worklist item into the current exam.
void CurrentExam::replacePatientFields(exam::FieldInfo fieldInfo) {
    if (!exam_) {
        QOV_LOG(warn) << "Could not update the patient because no exam is in progress";
        return;
    }
    // What was typed in fields no worklist item fills stays; the item's values replace the
    // rest, so nothing of an earlier pick remains.
    eraseFields(exam_->patient, fromWorklist);
    setFields(exam_->patient, fieldInfo);
    // The id is remembered as the item gave it, together with the exam it was picked for. For an
    // item without an id this is the empty text, so any id typed later counts as another patient.
    pick_ = std::make_pair(exam_->id, fieldInfo.text(patientIdTag));
    updateExam();
    // Sent after the update, so receivers find the new fields already published.
    emit examFieldsLoaded();
}

void CurrentExam::addGroup(exam::Group group) {
    if (!exam_) {
        return;
    }
    // A group is identified by its tag and index. A new one is appended, a changed one replaces
    // the old in place, and an equal one ends here without an update.
    auto& groups = exam_->groups;
    const auto found = std::find_if(groups.begin(), groups.end(), [&](const exam::Group& g) {
        return g.tag == group.tag && g.index == group.index;
    });
    if (found == groups.end()) {
        groups.push_back(std::move(group));
    } else if (*found != group) {
        *found = std::move(group);
    } else {
        return;
    }
    updateExam();
}

void CurrentExam::newEquationOutputs(measure::UpdatePtr update) {
    if (!exam_ || !update) {
        return;
    }
    // The entries are matched to sessions by id, and those of a session this exam does not have
    // are ignored. Publishing once after the loops gives one update however many sessions changed.
    bool found = false;
    for (const auto& entry : *update) {
        for (exam::Session& session : exam_->sessions) {
            if (session.id == entry.first) {
                found = true;
                measure::applyUpdate(entry.second, session.equationValues, session.namedValues);
            }
        }
    }
    if (found) {
        updateExam();
    }
}

void CurrentExam::noExamNotify(CaptureType type, const exam::CineRef& cine) {
    // Only images have their own text; the other capture types are reported as a movie.
    emit notify(NotificationType::error,
                type == CaptureType::image ? tr("Cannot capture image: No exam has been started.")
                                           : tr("Cannot capture movie: No exam has been started."));
    QOV_LOG(warn) << "Attempt to capture " << typeText(type) << " " << idText(cine.id)
                  << " for empty exam";
}

// Decides where a capture is filed, or returns null if it is refused. The result points into the
// session list of the exam, so it is valid only while that list is not changed.
exam::Session* CurrentExam::captureTarget(CaptureType type, const exam::CineRef& cine,
                                          const CaptureTarget& target, const QUuid& captureID) {
    const bool image = type == CaptureType::image;
    if (target.examID.isNull()) {
        noExamNotify(type, cine);
        return nullptr;
    }
    // This comes before the lookup: a discarded exam is no longer found, and its clip would
    // otherwise raise an error although the user chose to drop it.
    if (contains(discarded_, target.examID)) {
        QOV_LOG(info) << "Dropped the " << typeText(type) << " " << idText(captureID)
                      << " of discarded exam " << idText(target.examID);
        return nullptr;
    }
    exam::Session* session = nullptr;
    if (exam::Exam* filing = filingExam(target.examID)) {
        const auto found =
            std::find_if(filing->sessions.begin(), filing->sessions.end(),
                         [&](const exam::Session& s) { return s.id == target.sessionID; });
        session = found == filing->sessions.end() ? nullptr : &*found;
    }
    // Filed nowhere else: another exam or session is another record, maybe another patient.
    if (!session) {
        emit notify(NotificationType::error,
                    image
                        ? tr("Cannot capture image: The exam session it was taken in has ended.")
                        : tr("Cannot capture movie: The exam session it was taken in has ended."));
        QOV_LOG(warn) << "Attempt to capture " << typeText(type) << " " << idText(cine.id)
                      << " for session " << idText(target.sessionID) << " of exam "
                      << idText(target.examID) << " that has ended";
        return nullptr;
    }
    // This looks at the probe recorded in the session when it began, not at the probe passed along
    // with the capture.
    if (session->probeSerial.isEmpty() || session->probeModel.isEmpty()) {
        emit notify(NotificationType::error,
                    image ? tr("Cannot capture image: No scanner is connected.")
                          : tr("Cannot capture movie: No scanner is connected."));
        QOV_LOG(warn) << "Attempt to capture " << typeText(type) << " " << idText(cine.id)
                      << " when scanner details missing";
        return nullptr;
    }
    return session;
}

void CurrentExam::captureFailed(const exam::CineRef& cine, const QString& error) {
    emit notify(NotificationType::error, tr("Capture failed due to internal error."));
    QOV_LOG(fatal) << "Failed to store image(s) in cine ID " << idText(cine.id)
                   << ", and date/time " << cine.dateTime.toString().toStdString() << ": "
                   << error.toStdString();
}

// Sends the images to the storage and enters the capture in its session without waiting for the
// result. If the storage then fails, imagesStored takes the capture out again.
void CurrentExam::newCapture(CaptureType type, exam::Capture capture,
                             measure::VisibleMap visibleMeasurements, exam::CineRef cine,
                             ProbeRef prb, ImagesPtr images, CaptureTarget target) {
    exam::Session* session = captureTarget(type, cine, target, capture.id);
    if (!session) {
        return;
    }
    // The names, the frame count and the id are read here because the images and the capture are
    // moved away further down.
    auto pictograms = std::make_shared<std::vector<QString>>();
    for (const exam::CapturePictogram& pictogram : capture.pictograms) {
        pictograms->push_back(pictogram.name);
    }
    const std::size_t frames = images ? images->size() : 0;
    const QUuid captureID = capture.id;
    // Entered before the storage is called, because imagesStored ignores a result that has no
    // entry here.
    storing_.emplace_back(target.examID, captureID);
    storage_->storeImages(target.examID, cine, prb, std::move(images), std::move(pictograms),
                          post([cine, examID = target.examID,
                                captureID](CurrentExam* self, const patient::MaybeError& error) {
                              if (error) {
                                  // The user is told about the failure first; the call after it
                                  // runs on success too, since it also clears the entry in
                                  // storing_.
                                  self->captureFailed(cine, *error);
                              }
                              self->imagesStored(examID, captureID, !error);
                          }),
                          {});
    session->captures.push_back(std::move(capture));
    QOV_LOG(info) << "Captured a " << typeText(type) << " " << idText(captureID) << " with "
                  << frames << " frames from cine " << idText(cine.id) << " in study "
                  << idText(target.examID);
    try {
        // If the measurements cannot be recorded, the error is reported but the capture stays in
        // the session and is still published.
        recordCaptureMeasurements(session->captures.back(), visibleMeasurements,
                                  session->measurements);
    } catch (const std::logic_error& e) {
        emit notify(NotificationType::error, tr("Capture failed due to internal error."));
        QOV_LOG(fatal) << e.what();
    }
    untrashShown(*session, session->captures.back());
    // The current exam is published and written; one moved aside is only written, under its own
    // user, so the next user does not see it.
    if (exam_ && exam_->id == target.examID) {
        updateExam();
    } else {
        storeExamLeftRecording(target.examID);
    }
}

namespace {

/// Takes the capture out of the exam's session that holds it; false when none does.
bool removeCapture(exam::Exam& exam, const QUuid& captureID) {
    for (exam::Session& session : exam.sessions) {
        auto& captures = session.captures;
        const auto found = std::find_if(captures.begin(), captures.end(),
                                        [&](const exam::Capture& c) { return c.id == captureID; });
        if (found != captures.end()) {
            captures.erase(found);
            auto& trash = session.trash;
            // The id leaves the trash too, so that the trash does not name a capture that no
            // longer exists.
            trash.erase(std::remove(trash.begin(), trash.end(), captureID), trash.end());
            return true;
        }
    }
    return false;
}

} // namespace

bool CurrentExam::storing(const QUuid& examID) const {
    return std::any_of(storing_.begin(), storing_.end(),
                       [&](const std::pair<QUuid, QUuid>& s) { return s.first == examID; });
}

// Keeps the record of an ended exam only while images of it are being stored, because only their
// failure can still change it. `announce` chooses the signal that a correction is sent with.
void CurrentExam::keepEnded(const QUuid& examID, ExamPtr record, bool announce) {
    if (record && storing(examID)) {
        ended_[examID] = EndedRecord{std::move(record), announce};
    }
}

// Receives the result for one capture's images. A success only clears the bookkeeping; a failure
// takes the capture out of whichever record holds it: the current exam, one moved aside or an
// ended one.
void CurrentExam::imagesStored(const QUuid& examID, const QUuid& captureID, bool stored) {
    const auto pending =
        std::find(storing_.begin(), storing_.end(), std::make_pair(examID, captureID));
    if (pending == storing_.end()) {
        return; // its exam was discarded
    }
    storing_.erase(pending);
    if (!stored) {
        // The record was written with the capture: it is written again without it, even when
        // nothing else is left in it.
        if (exam::Exam* filing = filingExam(examID)) {
            if (removeCapture(*filing, captureID)) {
                QOV_LOG(warn) << "Capture " << idText(captureID) << " leaves exam "
                              << idText(examID) << ": its images were not stored";
                if (exam_ && exam_->id == examID) {
                    // Read before updateExam replaces published_. If the failed capture was the
                    // only content, updateExam publishes the emptied exam but does not write it,
                    // and the stored record would still list the capture; the block below writes
                    // it in that case.
                    const bool written = published_ && exam::hasContent(stamp_, *published_);
                    updateExam();
                    if (written && published_ && !exam::hasContent(stamp_, *published_)) {
                        emit examStored(published_);
                        write(published_);
                    }
                } else {
                    // Forced for the same reason: the emptied record must replace the one that
                    // lists the capture.
                    storeExamLeftRecording(examID, true);
                }
            }
        } else if (const auto ended = ended_.find(examID); ended != ended_.end()) {
            // Published records are immutable and may be held elsewhere, so a copy is changed and
            // then put in the old one's place.
            exam::Exam record = *ended->second.exam;
            if (removeCapture(record, captureID)) {
                QOV_LOG(warn) << "Capture " << idText(captureID) << " leaves ended exam "
                              << idText(examID) << ": its images were not stored";
                ended->second.exam = std::make_shared<const exam::Exam>(std::move(record));
                // An exam closed unfinished is announced like any stored exam. A finished one, or
                // one whose user has since changed, goes out through the separate signal.
                if (ended->second.announce) {
                    emit examStored(ended->second.exam);
                } else {
                    emit endedExamRewritten(ended->second.exam);
                }
                write(ended->second.exam);
            }
        }
    }
    // After the last result, good or bad, nothing can change the ended record any more and it is
    // released.
    if (!storing(examID)) {
        ended_.erase(examID);
    }
}

void CurrentExam::untrashShown(exam::Session& session, const exam::Capture& capture) {
    // What a new picture shows is in use again, as when a capture is restored.
    auto& trash = session.trash;
    // Only ids that occur in the new capture's contexts leave the trash; trashed captures and
    // other measurements stay there.
    trash.erase(std::remove_if(trash.begin(), trash.end(),
                               [&](const QUuid& id) {
                                   return std::any_of(capture.contexts.begin(),
                                                      capture.contexts.end(),
                                                      [&](const exam::Context& c) {
                                                          return contains(c.measurementIds, id);
                                                      });
                               }),
                trash.end());
}

void CurrentExam::newRawData(QUuid captureID, exam::CineRef cine, QString fileName,
                             RawDataPtr rawData) {
    // Bytes whose capture this exam does not hold belong to an exam that ended, or to an
    // exam before this one: they are filed nowhere.
    if (!sessionHolding(captureID)) {
        captureFailed(cine, tr("Could not find capture %1").arg(captureID.toString()));
        return;
    }
    // sessionHolding found the capture, so exam_ is set here.
    storage_->storeRawData(
        exam_->id, cine, fileName, std::move(rawData),
        post([captureID, cine, fileName](CurrentExam* self, const patient::MaybeError& error) {
            if (error) {
                self->captureFailed(cine, *error);
                return;
            }
            // The exam may have ended or changed while the bytes were stored. Exam and capture are
            // therefore looked up again by id; a pointer taken before the write could be stale.
            if (!self->exam_) {
                self->noExamNotify(CaptureType::rawData, cine);
                return;
            }
            exam::Capture* found = self->heldCapture(captureID);
            if (!found) {
                self->captureFailed(cine,
                                    tr("Could not find capture %1").arg(captureID.toString()));
                return;
            }
            // The reference is the cine id and the file name joined by a slash. It is set only
            // after the storage reported success, so the record does not name raw data that failed
            // to store.
            found->rawData = cine.id.toString() + '/' + fileName;
            self->updateExam();
            emit self->notify(NotificationType::info, tr("Raw data captured."));
        }),
        {});
}

exam::Capture* CurrentExam::heldCapture(const QUuid& captureID) {
    exam::Session* session = sessionHolding(captureID);
    if (!session) {
        return nullptr;
    }
    // This search cannot miss, because sessionHolding returns only a session that contains the
    // capture.
    return &*std::find_if(session->captures.begin(), session->captures.end(),
                          [&](const exam::Capture& c) { return c.id == captureID; });
}

exam::Session* CurrentExam::sessionHolding(const QUuid& captureID) {
    if (!exam_) {
        return nullptr;
    }
    for (exam::Session& session : exam_->sessions) {
        for (const exam::Capture& capture : session.captures) {
            if (capture.id == captureID) {
                return &session;
            }
        }
    }
    return nullptr;
}

// Marks the capture as trashed without removing it, so that restoreCapture can undo it. An unknown
// capture or one already trashed changes nothing.
void CurrentExam::trashCapture(QUuid captureID) {
    exam::Session* session = sessionHolding(captureID);
    if (!session || contains(session->trash, captureID)) {
        return;
    }
    session->trash.push_back(captureID);
    const exam::Capture& trashed =
        *std::find_if(session->captures.begin(), session->captures.end(),
                      [&](const exam::Capture& c) { return c.id == captureID; });
    // A measurement stays in use while another capture outside the trash shows it. If A and B both
    // show M, trashing A leaves M alone, and trashing B afterwards puts M in the trash too.
    const auto shownElsewhere = [&](const QUuid& measurementID) {
        for (const exam::Capture& other : session->captures) {
            if (other.id == captureID || contains(session->trash, other.id)) {
                continue;
            }
            for (const exam::Context& context : other.contexts) {
                if (contains(context.measurementIds, measurementID)) {
                    return true;
                }
            }
        }
        return false;
    };
    for (const exam::Context& context : trashed.contexts) {
        for (const QUuid& id : context.measurementIds) {
            if (!contains(session->trash, id) && !shownElsewhere(id)) {
                session->trash.push_back(id);
            }
        }
    }
    updateExam();
}

// Takes the capture and each measurement it shows out of the trash, even a measurement that
// another trashed capture shows as well.
void CurrentExam::restoreCapture(QUuid captureID) {
    exam::Session* session = sessionHolding(captureID);
    if (!session || !contains(session->trash, captureID)) {
        return;
    }
    const exam::Capture& restored =
        *std::find_if(session->captures.begin(), session->captures.end(),
                      [&](const exam::Capture& c) { return c.id == captureID; });
    auto& trash = session->trash;
    trash.erase(std::remove_if(trash.begin(), trash.end(),
                               [&](const QUuid& id) {
                                   if (id == captureID) {
                                       return true;
                                   }
                                   return std::any_of(restored.contexts.begin(),
                                                      restored.contexts.end(),
                                                      [&](const exam::Context& c) {
                                                          return contains(c.measurementIds, id);
                                                      });
                               }),
                trash.end());
    updateExam();
}

void CurrentExam::playCapture(QUuid captureID) {
    // The published record is replayed, not the one being edited, so receivers get a copy that
    // does not change under them.
    if (published_) {
        emit captureReplay(published_, captureID);
    }
}

// Sets the place of the current session without publishing it; the next updateExam carries it into
// the record. The signal is sent even when there is no exam.
void CurrentExam::setLocation(double latitude, double longitude) {
    if (exam_ && !exam_->sessions.empty()) {
        exam_->sessions.back().location = exam::Location{latitude, longitude};
    }
    emit locationUpdated();
}

void CurrentExam::removeLocationData() {
    if (exam_ && !exam_->sessions.empty()) {
        exam_->sessions.back().location = boost::none;
    }
    emit locationUpdated();
}

// Takes over the new user and, if it is another person, closes the exam of the last one.
void CurrentExam::onNewUserInfo(cloud::UserPtr userPtr) {
    const bool changed = !cloud::sameUser(user_, userPtr);
    // Replaced even for the same user, so that newer details reach the next stamp. The old value
    // is kept because an exam moved aside must still be stamped with it.
    cloud::UserPtr last = std::exchange(user_, std::move(userPtr));
    // The last user's exam stays theirs, unfinished: the next user captures into an exam
    // of their own, and never sees the last user's, not even while its clip is on its way.
    if (changed && exam_) {
        QOV_LOG(info) << "The signed-in user changed: exam " << idText(exam_->id)
                      << " is closed unfinished";
        const QUuid closed = exam_->id;
        // closeExam would wait for the recording and leave the exam open to the next user, so a
        // recording exam is moved aside instead.
        if (recording(closed)) {
            leaveRecording(std::move(last));
        } else {
            // endExam clears exam_ before it calls updateExam, so the closed record is not stamped
            // with the new user.
            closeExam();
            // It stays in the last user's list, not the next user's.
            const auto ended = ended_.find(closed);
            if (ended != ended_.end()) {
                ended->second.announce = false;
            }
        }
    }
}

} // namespace qov::model

#include "moc_CurrentExam.cpp"
