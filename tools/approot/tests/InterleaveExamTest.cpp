// The exam family of the interleaving road test: captures (stills, clips, recordings), freezes,
// a measurement, the patient form, the exam finished, exported and sent (DICOM, and the cloud
// with a stalled transfer), a finished exam opened, users signing out and in (the same user,
// another, or another over the first), the application chosen again and a second scanner, in
// an order drawn from a seed. Each capture lands once, in the exam and session of its tap and
// in its user's folder; an exam lives in one folder; each export and send carries its exam
// whole, to its own user's destinations.

#include "tools/approot/Inputs.h"
#include "tools/approot/Road.h"
#include "tools/approot/RoadPeers.h"
#include "tools/approot/StorageServer.h"
#include "tools/approot/tests/InterleaveExamRun.h"
#include "tools/approot/tests/InterleaveRun.h"
#include "tools/approot/tests/RoadStages.h"

#include "core/testsupport/PrivateNetwork.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/upload/CompletedModel.h"
#include "gui/workflow/AutoSelect.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include <QDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>

namespace qov::approot::interleave {

std::vector<exam::Capture> capturesOfExam(const exam::Exam& exam) {
    std::vector<exam::Capture> all;
    for (const exam::Session& session : exam.sessions) {
        all.insert(all.end(), session.captures.begin(), session.captures.end());
    }
    return all;
}

std::set<QUuid> cinesOf(const exam::Exam& exam) {
    std::set<QUuid> cines;
    for (const exam::Capture& capture : capturesOfExam(exam)) {
        if (capture.isCine()) {
            cines.insert(capture.contexts[0].cine.id);
        }
    }
    return cines;
}

void ExamRun::watchExam() {
    model::CurrentExam& exam = app().currentExam();
    QObject::connect(&exam, &model::CurrentExam::examCompleted, [this](const ExamPtr& done) {
        finished_.push_back({done, currentUser(), ++order_});
        // The end of the exam exports it in the user's format, and uploads it to the cloud
        // when the user asked so: the cloud hands out a slot for each of its cines.
        exports_.push_back(done->id);
        if (app().inputs().exportCloud.get()) {
            road_.peers().expectUpload(*done);
            cloudSent_.insert(done->id);
        }
    });
    QObject::connect(&app().inputs(), &Inputs::userChanged, [this](const cloud::UserPtr&) {
        userChanges_.push_back(++order_);
        judgeOthersServers();
    });
    // Judged at each change of the list or of the user, and so after every act.
    QObject::connect(&app().inputs(), &Inputs::dicomServersChanged,
                     [this](const cloud::DicomServersPtr&) { judgeOthersServers(); });
    QObject::connect(&exam, &model::CurrentExam::captureTargetChanged,
                     [this](const model::CaptureTarget& target) {
                         if (!target.examID.isNull()) {
                             usersOf_[target.examID].insert(currentUser());
                         }
                     });
}

int ExamRun::currentUser() {
    const cloud::UserPtr user = app().inputs().user.get();
    if (!user) {
        return -1;
    }
    for (int i = 0; i < userCount; ++i) {
        if (users_[i].id == user->id) {
            return i;
        }
    }
    return -1;
}

void ExamRun::settleAccount() {
    if (const QString failed = road_.accountSettled(); !failed.isEmpty()) {
        fault("step " + std::to_string(step_) + ": " + failed.toStdString());
    }
}

bool ExamRun::act(const Step& step) {
    Composition& c = app();
    switch (step.act) {
    case Act::measurement:
        road_.beginMeasurement();
        return true;
    case Act::patientForm: {
        const QString name = QStringLiteral("Road%1-%2").arg(sequence_.seed).arg(step_);
        names_.emplace_back(target_.examID, name);
        c.patientForm().setField(QStringLiteral("last name"), name);
        c.patientForm().setField(QStringLiteral("patient id"), name);
        return true;
    }
    case Act::finishExam:
        if (c.currentExam().active()) {
            c.inputs().exportCloud.set(step.param == 1);
            // A finish waits for a recording of its exam to file its clip.
            if (c.capture().captureInProgress()) {
                finishesWaiting_.push_back({target_.examID, currentUser(), ++order_});
            }
            c.currentExam().finishExam();
        } else {
            note("no exam to finish");
        }
        return true;
    case Act::exportExam:
        if (const ExamPtr exam = lastFinished(exported_)) {
            exported_.insert(exam->id);
            exports_.push_back(exam->id);
            c.completedList().mediaExportExam(exam->id,
                                              static_cast<int>(process::ExportFormat::png));
        } else {
            note("no finished exam of the user's to export");
        }
        return true;
    case Act::dicomSend:
        if (const ExamPtr exam = lastFinished(dicomSent_)) {
            // The user picks their server from the list the application shows.
            const int server = users_[currentUser()].dicomServers[0].id;
            std::string listed;
            bool shown = false;
            if (const cloud::DicomServersPtr servers = c.inputs().dicomServers.get()) {
                for (const cloud::DicomServer& entry : *servers) {
                    listed += " " + std::to_string(entry.id);
                    shown = shown || entry.id == server;
                }
            }
            note("the DICOM servers listed:" + (listed.empty() ? " none" : listed));
            if (shown) {
                dicomSent_.insert(exam->id);
                c.completedList().dicomUploadExam(exam->id, server);
            } else if (c.inputs().dicomServers.get()) {
                // The sign-in's refresh has come: the list is the user's own.
                fault("step " + std::to_string(step_) + ": user " +
                      std::to_string(currentUser() + 1) + " is not shown their own DICOM server " +
                      std::to_string(server));
            }
        } else {
            note("no finished exam of the user's to send to DICOM");
        }
        return true;
    case Act::cloudSend:
        if (const ExamPtr exam = lastFinished(cloudSent_)) {
            cloudSent_.insert(exam->id);
            road_.peers().expectUpload(*exam);
            const std::set<QUuid> cines = cinesOf(*exam);
            if (!cines.empty()) {
                road_.peers().stallOnce(*cines.begin());
            }
            c.completedList().cloudUploadExam(exam->id);
        } else {
            note("no finished exam of the user's to send to the cloud");
        }
        return true;
    case Act::openFinished:
        openFinished();
        return true;
    case Act::signOut:
        // One change of account at a time: the page shows the last one busy until then.
        settleAccount();
        if (currentUser() < 0) {
            note("nobody to sign out");
        } else if (const QString failed = road_.beginSignOut(); !failed.isEmpty()) {
            fault("step " + std::to_string(step_) + ": " + failed.toStdString());
        }
        return true;
    case Act::signIn: {
        settleAccount();
        // The same user signs out first, and sees the sign-in page only once signed out:
        // that wait handles events, what the turn left queued among them. Another signs in
        // over whoever is signed in. What follows crosses the sign-in.
        if (currentUser() == step.param) {
            if (const QString failed = road_.signOut(); !failed.isEmpty()) {
                fault("step " + std::to_string(step_) + ": " + failed.toStdString());
            }
        }
        if (const QString failed = road_.beginSignIn(users_[step.param]); !failed.isEmpty()) {
            fault("step " + std::to_string(step_) + ": " + failed.toStdString());
        }
        return true;
    }
    case Act::secondScanner:
        // The other scanner of the pair becomes the one in use.
        secondInUse_ = !secondInUse_;
        c.autoSelect().onProbeActivated(secondInUse_ ? QStringLiteral("SECOND-77")
                                                     : scanner().serial(),
                                        scanner().model(), probe::ConnectFor::control);
        return true;
    default:
        return false;
    }
}

ExamPtr ExamRun::lastFinished(const std::set<QUuid>& done) {
    const int user = currentUser();
    for (auto it = finished_.rbegin(); it != finished_.rend(); ++it) {
        if (user >= 0 && it->user == user && done.count(it->exam->id) == 0) {
            return it->exam;
        }
    }
    return nullptr;
}

int ExamRun::userOf(const QUuid& examID) const {
    for (const Finished& f : finished_) {
        if (f.exam->id == examID) {
            return f.user;
        }
    }
    return -1;
}

ExamPtr ExamRun::finished(const QUuid& examID) const {
    for (const Finished& f : finished_) {
        if (f.exam->id == examID) {
            return f.exam;
        }
    }
    return nullptr;
}

void ExamRun::openFinished() {
    const ExamPtr exam = lastFinished({});
    if (!exam) {
        note("no finished exam of the user's to open");
        return;
    }
    ExamPtr opened;
    upload::CompletedModel& list = app().completedList();
    const QMetaObject::Connection review =
        QObject::connect(&list, &upload::CompletedModel::reviewExam,
                         [&opened](const ExamPtr& read) { opened = read; });
    list.openExam(exam->id);
    QObject::disconnect(review);
    if (!opened) {
        // Not listed yet: the list reads the store on its worker, and the user can open
        // only what it shows; the judge finds it listed in the end.
        note("the completed list does not show exam " + idText(exam->id) + " yet");
    } else if (capturesOfExam(*opened) != capturesOfExam(*exam) ||
               opened->patient != exam->patient) {
        fault("step " + std::to_string(step_) + ": exam " + idText(exam->id) +
              " opened from the list is not the exam as finished");
    }
}

void runExam(const Sequence& sequence) {
    QOV_REQUIRE_PRIVATE_NETWORK();
    std::cout << describe(sequence) << std::flush;
    RoadOptions options;
    options.signIn = true;
    // A stalled transfer times out within the sequence's judgement.
    options.transferInactivityMs = 2000;
    Road road(options);
    // The second user's own DICOM server.
    StorageServer second(QDir(road.folder()).filePath(QStringLiteral("dicom-server-2")));
    std::array<RoadUser, userCount> users{
        RoadUser{31,
                 QStringLiteral("alice@example.org"),
                 QStringLiteral("tok-A"),
                 {StorageServer::listing(5, road.peers().reserveDicomPort())}},
        RoadUser{47,
                 QStringLiteral("bob@example.org"),
                 QStringLiteral("tok-B"),
                 {StorageServer::listing(9, second.reservePort())}}};
    STAGE(road.peers().startDicom());
    STAGE(second.start());
    STAGE(road.build());
    Inputs& inputs = road.composition().inputs();
    inputs.cineLengthSecs.set(1);
    // Each finish says whether it uploads to the cloud.
    inputs.exportCloud.set(false);
    ExamRun run(road, sequence, users, {road.dicomFolder(), second.folder()});
    run.watch();
    run.watchExam();
    STAGE(road.signIn(users[0]));
    STAGE(road.discoverAndConnect());
    STAGE(road.loadApplication());
    STAGE(road.receiveFrames());
    ASSERT_TRUE(stages::settles([&] { return road.composition().currentExam().active(); }))
        << "no exam";
    run.perform();
    run.judge();
    run.expectNoFaults();
}

namespace {

class InterleaveExam : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(InterleaveExam, FollowsTheRoadRules) {
    runExam(draw(Family::exam, GetParam()));
}

// Among them, each drawn so that its acts share the turns named: a recording at a sign-out,
// then a still as the sign-out is on its way (2795); a recording at another user's sign-in, then
// a sign-out (2008); a still, the exam finished with its end-of-exam cloud upload and sent to the
// user's DICOM server, then another user's sign-in over the first (1600456); an unfreeze and a
// change of scanner in one busy turn, a recording, then another user's sign-in over the first
// between two DICOM sends, with no finished exam to send (13017).
INSTANTIATE_TEST_SUITE_P(FixedSeeds, InterleaveExam,
                         ::testing::Values(2795u, 2008u, 1600456u, 13017u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

// Given step by step: a drawn sequence that holds both is longer, and a recording or a tap
// just after a finish may leave its exam empty. An exam finished with a clip of the frozen cine,
// a still in the next, the first sent to the cloud with its transfer stalled, the next finished
// without a cloud upload (listed at a new start only if its completion was written), and the
// same user signing in again while the stalled transfer waits.
TEST(InterleaveExamSteps, ATransferCrossesTheSameUsersSignOutAndSignIn) {
    Sequence sequence;
    sequence.family = Family::exam;
    sequence.drawn = false;
    ASSERT_TRUE(parseSteps("freezeTap+300,movieTap+200,finishExam+400,stillTap+200,cloudSend+300,"
                           "finishExam+100,signIn+300",
                           sequence.steps));
    runExam(sequence);
}

} // namespace

} // namespace qov::approot::interleave
