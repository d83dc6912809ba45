#pragma once

// Fixtures of the exam model tests: the signed-in user's owner, small exam parts, and the
// exam in progress over the fake store.

#include "core/exam/Exam.h"
#include "core/qt/PropertyQt.h"
#include "core/testsupport/EventLoop.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/records/ProbeRef.h"
#include "gui/workflow/Workflow.h"

#include <QObject>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace qov::test {

class UserSource : public QObject {
    Q_OBJECT
public:
    PropertyQt<cloud::UserPtr> user{this, &UserSource::userChanged, nullptr};

signals:
    void userChanged(cloud::UserPtr user);
};

/// The inputs of the list of unfinished exams: the patient folder, the probes and the user.
class ResumeSources : public QObject {
    Q_OBJECT
public:
    PropertyQt<QString> patientDir{this, &ResumeSources::patientDirChanged, QString("/patients")};
    PropertyQt<cloud::ProbesPtr> probes{this, &ResumeSources::probesChanged, nullptr};
    PropertyQt<cloud::UserPtr> user{this, &ResumeSources::userChanged, nullptr};
signals:
    void patientDirChanged(QString dir);
    void probesChanged(cloud::ProbesPtr probes);
    void userChanged(cloud::UserPtr user);
};

inline workflow::WorkflowPtr workflowOf(const char* application) {
    auto workflow = std::make_shared<workflow::Workflow>();
    workflow->id = QUuid::createUuid();
    workflow->application = application;
    return workflow;
}

inline ProbeRef probe(const char* serial = "S1") {
    return ProbeRef("L7", serial, boost::none);
}

/// A capture whose one context shows the given measurements.
inline exam::Capture captureShowing(std::vector<QUuid> measurements) {
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    exam::Context context;
    context.measurementIds = std::move(measurements);
    capture.contexts = {context};
    return capture;
}

/// The exam in progress over the fake store, keeping the notes it gives; whether it may
/// delete an exam is asked of `allowDeletion`, and counted.
class ExamInProgressTest : public ::testing::Test {
protected:
    ExamInProgressTest() {
        QObject::connect(&exam, &model::CurrentExam::notify,
                         [this](NotificationType type, const QString& message) {
                             notes.push_back({type, message});
                         });
    }

    /// Runs every store answer and the posts they made.
    void settle() {
        storage.drain();
        drainEvents();
    }

    ExamPtr published() const { return exam.published(); }

    /// Where a capture taken now is filed: the exam in progress and its last session.
    model::CaptureTarget target() const {
        const ExamPtr current = exam.published();
        return current ? model::CaptureTarget{current->id, current->sessions.back().id}
                       : model::CaptureTarget{};
    }

    std::vector<std::pair<NotificationType, QString>> notes;
    bool allowDeletion = true;
    int deletionAsked = 0;
    FakeStorage storage;
    UserSource users;
    model::CurrentExam exam{[this] {
                                ++deletionAsked;
                                return allowDeletion;
                            },
                            &storage, FunctionQueue::create(&users), users.user};
};

} // namespace qov::test
