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
#include "tools/approot/tests/InterleaveRun.h"
#include "tools/approot/tests/RoadStages.h"
#include "tools/examstore/ExamStore.h"

#include "core/testsupport/PrivateNetwork.h"
#include "core/thread/FunctionQueue.h"
#include "gui/capturemodels/Capture.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/file/DicomWriter.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/workflow/AutoSelect.h"
#include "gui/workflowmodels/entry/PatientModel.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>

namespace qov::approot::interleave {

namespace {

/// The SOP instances of the DICOM files below `folder`.
std::set<std::string> instancesBelow(const QString& folder) {
    std::set<std::string> found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const std::string path = it.next().toStdString();
        DcmFileFormat file;
        OFString instance;
        if (file.loadFile(path.c_str()).good() &&
            file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, instance).good()) {
            found.insert(instance.c_str());
        }
    }
    return found;
}

/// The files export wrote, by their names: a capture's id and its picture or AVI suffix.
std::set<QString> exportedBelow(const QString& folder) {
    std::set<QString> found;
    QDirIterator it(folder, {QStringLiteral("*.png"), QStringLiteral("*.avi")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.insert(QFileInfo(it.next()).completeBaseName());
    }
    return found;
}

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

class ExamRun : public Run {
public:
    ExamRun(Road& road, Sequence sequence, std::array<RoadUser, userCount> users,
            std::array<QString, userCount> servers)
        : Run(road, std::move(sequence)), users_(std::move(users)), servers_(std::move(servers)) {}

    void watchExam() {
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

    void judge() {
        settleAccount();
        judgeScreenAndTaps();
        // Each action asks a run or a stop, or a load of the application and its run.
        judgeRequests(6 + 4 * sequence_.steps.size());
        QStringList folders;
        for (const RoadUser& user : users_) {
            folders << road_.patientFolder(user.id);
        }
        judgeLanding(folders, [this](int user) {
            return user < 0 ? QString() : road_.patientFolder(users_[user].id);
        });
        judgeUsersOfExams();
        judgeWaitingFinishes(folders);
        judgeServerList();
        judgeCompletedList();
        judgeReadBack(folders);
        judgePatients(folders);
        judgeExports();
        judgeDicom();
        judgeCloud();
    }

protected:
    int currentUser() override {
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

    bool mayAct(const Step& step) override { return step.act == Act::signIn || currentUser() >= 0; }

    /// Waits for the sign-in or sign-out begun last to reach the composition.
    void settleAccount() {
        if (const QString failed = road_.accountSettled(); !failed.isEmpty()) {
            fault("step " + std::to_string(step_) + ": " + failed.toStdString());
        }
    }

    bool act(const Step& step) override {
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
                          std::to_string(currentUser() + 1) +
                          " is not shown their own DICOM server " + std::to_string(server));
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

private:
    struct Finished {
        ExamPtr exam;
        int user;
        int order;
    };
    /// A finish asked while a recording of its exam ran.
    struct Waiting {
        QUuid exam;
        int user;
        int order;
    };

    /// The newest exam the signed-in user finished that is not in `done`.
    ExamPtr lastFinished(const std::set<QUuid>& done) {
        const int user = currentUser();
        for (auto it = finished_.rbegin(); it != finished_.rend(); ++it) {
            if (user >= 0 && it->user == user && done.count(it->exam->id) == 0) {
                return it->exam;
            }
        }
        return nullptr;
    }

    int userOf(const QUuid& examID) const {
        for (const Finished& f : finished_) {
            if (f.exam->id == examID) {
                return f.user;
            }
        }
        return -1;
    }

    ExamPtr finished(const QUuid& examID) const {
        for (const Finished& f : finished_) {
            if (f.exam->id == examID) {
                return f.exam;
            }
        }
        return nullptr;
    }

    /// The user opens the newest exam they finished: it comes back whole.
    void openFinished() {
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

    /// The ids of the DICOM servers the application lists that are not the user's own.
    std::string othersListed(int user) {
        std::string listed;
        if (const cloud::DicomServersPtr servers = app().inputs().dicomServers.get()) {
            for (const cloud::DicomServer& entry : *servers) {
                const auto& own = users_[user].dicomServers;
                if (std::none_of(own.begin(), own.end(),
                                 [&](const cloud::DicomServer& s) { return s.id == entry.id; })) {
                    listed += " " + std::to_string(entry.id);
                }
            }
        }
        return listed;
    }

    /// A list the application holds while a user is signed in is that user's sign-in's refresh
    /// (the last user's list goes before the next user is announced): it lists no server of
    /// another user's.
    void judgeOthersServers() {
        const int user = currentUser();
        if (user < 0) {
            return;
        }
        if (const std::string others = othersListed(user); !others.empty()) {
            fault("step " + std::to_string(step_) + ": user " + std::to_string(user + 1) +
                  " is shown DICOM servers not theirs (ids" + others + ")");
        }
    }

    /// The DICOM servers the application lists for the signed-in user, once their sign-in's
    /// refresh has arrived, are that user's own.
    void judgeServerList() {
        const int user = currentUser();
        if (user < 0) {
            return;
        }
        const auto others = [&] { return othersListed(user); };
        const auto ownListed = [&] {
            const cloud::DicomServersPtr servers = app().inputs().dicomServers.get();
            const int own = users_[user].dicomServers[0].id;
            return servers && std::any_of(servers->begin(), servers->end(),
                                          [&](const cloud::DicomServer& s) { return s.id == own; });
        };
        if (!stages::settles([&] { return others().empty() && ownListed(); },
                             10000 * sanitizerSlowdown)) {
            fault("user " + std::to_string(user + 1) + " is shown DICOM servers not theirs (ids" +
                  others() + ")" + (ownListed() ? "" : ", and not their own"));
        }
    }

    /// Each exam with captures the user signed in at the end finished is listed as completed
    /// (an exam finished with nothing in it is not stored). Finished in this sign-in, it is
    /// listed as the very exam the finish handed over: what was stored is judged by
    /// `judgeReadBack`.
    void judgeCompletedList() {
        const int user = currentUser();
        upload::CompletedModel& list = app().completedList();
        for (const Finished& f : finished_) {
            if (f.user != user || capturesOfExam(*f.exam).empty()) {
                continue;
            }
            ExamPtr opened;
            const QMetaObject::Connection review =
                QObject::connect(&list, &upload::CompletedModel::reviewExam,
                                 [&opened](const ExamPtr& read) { opened = read; });
            const bool listed = stages::settles(
                [&] {
                    list.openExam(f.exam->id);
                    return opened != nullptr;
                },
                10000 * sanitizerSlowdown);
            QObject::disconnect(review);
            if (!listed) {
                fault("the completed list cannot open exam " + idText(f.exam->id) +
                      ", finished by user " + std::to_string(user + 1));
            }
        }
    }

    /// The exams a new completed list over a new store on `folder` opens, as a new start of the
    /// application reads them: each of `ids` it lists, as it opens. Empty when the list never
    /// came.
    std::map<QUuid, ExamPtr> readBack(const QString& folder, const std::vector<QUuid>& ids) {
        using upload::CompletedController;
        using upload::CompletedModel;
        // Gone in the reverse order: the list, then the store, which answers what it was
        // asked to a controller that is gone, then the queue's target with what was posted.
        QObject anchor;
        const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&anchor);
        examstore::ExamStore store(folder);
        Inputs restart;
        restart.patientDir.set(folder);
        CompletedModel list([] { return true; }, [](const ConfirmMessage&) { return true; },
                            restart.user, [](const cloud::MaybeID&) { return QVariant(); },
                            365 * 24 * 3600);
        CompletedController controller(restart.patientDir, queue, &store);
        bool loaded = false;
        QObject::connect(&controller, &CompletedController::replaceExams, &list,
                         &CompletedModel::replaceExams);
        QObject::connect(&controller, &CompletedController::replaceExams, &list,
                         [&loaded](const std::vector<ExamPtr>&) { loaded = true; });
        std::map<QUuid, ExamPtr> opened;
        if (!stages::settles([&] { return loaded; }, 10000 * sanitizerSlowdown)) {
            return opened;
        }
        for (const QUuid& id : ids) {
            const QMetaObject::Connection review =
                QObject::connect(&list, &CompletedModel::reviewExam,
                                 [&opened](const ExamPtr& read) { opened[read->id] = read; });
            list.openExam(id);
            QObject::disconnect(review);
        }
        return opened;
    }

    /// Each exam with captures a user finished is read back from that user's folder as a new
    /// start of the application reads it: it is listed as completed and opens with the
    /// captures and the patient it was finished with. A completion still on its way to the
    /// store is waited for by reading again.
    void judgeReadBack(const QStringList& folders) {
        for (int user = 0; user < folders.size(); ++user) {
            std::vector<QUuid> ids;
            for (const Finished& f : finished_) {
                if (f.user == user && !capturesOfExam(*f.exam).empty()) {
                    ids.push_back(f.exam->id);
                }
            }
            if (ids.empty()) {
                continue;
            }
            std::map<QUuid, ExamPtr> opened;
            stages::settles(
                [&] {
                    opened = readBack(folders[user], ids);
                    return opened.size() == ids.size();
                },
                10000 * sanitizerSlowdown);
            for (const QUuid& id : ids) {
                const ExamPtr exam = finished(id);
                const auto read = opened.find(id);
                if (read == opened.end()) {
                    fault("exam " + idText(id) + ", finished by user " + std::to_string(user + 1) +
                          ", is not listed as completed when the list is read from the store");
                } else if (capturesOfExam(*read->second) != capturesOfExam(*exam) ||
                           read->second->patient != exam->patient) {
                    fault("exam " + idText(id) +
                          " read back from the store is not the exam as finished");
                }
            }
        }
    }

    /// A finish that waited for its recording completes the exam for its user once the clip
    /// is filed; a change of user first closes the exam unfinished in its user's folder,
    /// with the clip, as at any change of user.
    void judgeWaitingFinishes(const QStringList& folders) {
        for (const Waiting& w : finishesWaiting_) {
            const auto changed = [&](int from, int to) {
                return std::any_of(userChanges_.begin(), userChanges_.end(),
                                   [&](int order) { return order > from && order < to; });
            };
            const auto done = std::find_if(finished_.begin(), finished_.end(),
                                           [&](const Finished& f) { return f.exam->id == w.exam; });
            if (done != finished_.end()) {
                if (done->user != w.user || changed(w.order, done->order)) {
                    fault("exam " + idText(w.exam) + " of user " + std::to_string(w.user + 1) +
                          " was finished after a change of user");
                }
                continue;
            }
            if (!changed(w.order, order_ + 1)) {
                fault("exam " + idText(w.exam) + " of user " + std::to_string(w.user + 1) +
                      " was never finished, though its recording ended");
                continue;
            }
            const QString& folder = folders[w.user];
            bool stored = false;
            for (const patient::ExamEntry& entry : storedExams(folder)) {
                if (!entry.exam || entry.exam->id != w.exam) {
                    continue;
                }
                stored = true;
                if (entry.status && entry.status->status != 0) {
                    fault("exam " + idText(w.exam) + ", left by a change of user, is stored as " +
                          "finished (status " + std::to_string(entry.status->status) + ")");
                }
                const std::vector<exam::Capture> captures = capturesOfExam(*entry.exam);
                if (std::none_of(captures.begin(), captures.end(),
                                 [](const exam::Capture& capture) { return capture.isCine(); })) {
                    fault("exam " + idText(w.exam) + ", left by a change of user, lost its clip");
                }
            }
            if (!stored) {
                fault("exam " + idText(w.exam) + ", left by a change of user, is not in the " +
                      "folder of user " + std::to_string(w.user + 1));
            }
        }
    }

    /// No exam is the exam in progress of two users.
    void judgeUsersOfExams() {
        for (const auto& [exam, users] : usersOf_) {
            std::set<int> signedIn;
            for (const int user : users) {
                if (user >= 0) {
                    signedIn.insert(user);
                }
            }
            if (signedIn.size() > 1) {
                fault("exam " + idText(exam) + " was the exam in progress of two users");
            }
        }
    }

    /// Each stored exam's patient is one the form gave that exam, or none, and its operator
    /// the user of its folder.
    void judgePatients(const QStringList& folders) {
        for (int user = 0; user < folders.size(); ++user) {
            const QString& folder = folders[user];
            for (const patient::ExamEntry& entry : storedExams(folder)) {
                if (!entry.exam) {
                    continue;
                }
                // Stamped by its own user, whoever signed in after.
                const QString operatorName = entry.exam->patient.text("operator first name");
                if (!operatorName.isEmpty() && operatorName != users_[user].name) {
                    fault("exam " + idText(entry.exam->id) + " in the folder of user " +
                          std::to_string(user + 1) + " is stamped by " +
                          operatorName.toStdString());
                }
                const QString name = entry.exam->patient.text("last name");
                if (name.isEmpty()) {
                    continue;
                }
                const bool given =
                    std::any_of(names_.begin(), names_.end(), [&](const auto& named) {
                        return named.first == entry.exam->id && named.second == name;
                    });
                if (!given) {
                    fault("exam " + idText(entry.exam->id) + " holds the patient " +
                          name.toStdString() + ", given to another exam");
                }
            }
        }
    }

    /// Every export wrote each capture of its exam, as a picture or an AVI cine.
    void judgeExports() {
        const QString folder = road_.exportFolder();
        std::set<QString> wanted;
        for (const QUuid& id : exports_) {
            if (const ExamPtr exam = finished(id)) {
                for (const exam::Capture& capture : capturesOfExam(*exam)) {
                    wanted.insert(capture.id.toString());
                }
            }
        }
        const auto whole = [&] {
            const std::set<QString> found = exportedBelow(folder);
            return std::includes(found.begin(), found.end(), wanted.begin(), wanted.end());
        };
        if (!stages::settles(whole, 30000 * sanitizerSlowdown)) {
            fault("an export did not write every capture of its exam");
        }
        // Nothing else: each file is a capture of an exam that was exported.
        for (const QString& name : exportedBelow(folder)) {
            if (wanted.count(name) == 0) {
                fault("export wrote " + name.toStdString() + ", of no exam it was asked");
            }
        }
    }

    /// Each send reaches its user's server only; a user signed in at the end has every send
    /// of theirs there whole.
    void judgeDicom() {
        const int atTheEnd = currentUser();
        std::array<std::set<std::string>, userCount> wanted;
        std::map<std::string, int> ownerOf;
        for (const Finished& f : finished_) {
            for (const exam::Capture& capture : capturesOfExam(*f.exam)) {
                ownerOf[file::DicomWriter::uidOf(capture.id)] = f.user;
                if (f.user == atTheEnd && dicomSent_.count(f.exam->id) > 0) {
                    wanted[f.user].insert(file::DicomWriter::uidOf(capture.id));
                }
            }
        }
        for (int user = 0; user < userCount; ++user) {
            const auto whole = [&] {
                const std::set<std::string> found = instancesBelow(servers_[user]);
                return std::includes(found.begin(), found.end(), wanted[user].begin(),
                                     wanted[user].end());
            };
            if (!wanted[user].empty() && !stages::settles(whole, 30000 * sanitizerSlowdown)) {
                fault("a DICOM send of user " + std::to_string(user + 1) +
                      " did not reach their server whole");
            }
            for (const std::string& instance : instancesBelow(servers_[user])) {
                const auto owner = ownerOf.find(instance);
                if (owner == ownerOf.end() || owner->second != user) {
                    fault("the DICOM server of user " + std::to_string(user + 1) +
                          " holds a capture of " +
                          (owner == ownerOf.end() ? std::string("no finished exam")
                                                  : "user " + std::to_string(owner->second + 1)));
                }
            }
        }
    }

    /// Each cloud send goes with its user's token; a user signed in at the end has each of
    /// their sent exams' cines arrived, each once.
    void judgeCloud() {
        const int atTheEnd = currentUser();
        RoadPeers& peers = road_.peers();
        for (const QUuid& id : cloudSent_) {
            const ExamPtr exam = finished(id);
            const int user = userOf(id);
            if (!exam || user < 0) {
                continue;
            }
            const std::set<QUuid> cines = cinesOf(*exam);
            if (user == atTheEnd) {
                const auto arrived = [&] {
                    return std::all_of(cines.begin(), cines.end(),
                                       [&](const QUuid& cine) { return peers.arrivals(cine) > 0; });
                };
                if (!stages::settles(arrived, 30000 * sanitizerSlowdown)) {
                    fault("the cloud send of exam " + idText(id) + " did not arrive whole");
                }
            }
            for (const QUuid& cine : cines) {
                if (peers.arrivals(cine) > 1) {
                    fault("a cine of exam " + idText(id) + " arrived " +
                          std::to_string(peers.arrivals(cine)) + " times");
                }
            }
            const QByteArray token = "Bearer " + users_[user].token.toUtf8();
            for (const QByteArray& authorisation : peers.seriesAuthorisations(*exam)) {
                if (authorisation != token) {
                    fault("exam " + idText(id) + " of user " + std::to_string(user + 1) +
                          " went to the cloud with another token (" +
                          (authorisation.isEmpty() ? std::string("none")
                                                   : authorisation.toStdString()) +
                          ")");
                }
            }
        }
    }

    std::array<RoadUser, userCount> users_;
    std::array<QString, userCount> servers_;
    std::vector<Finished> finished_;
    std::vector<Waiting> finishesWaiting_;
    /// The order of each change of the signed-in user.
    std::vector<int> userChanges_;
    std::vector<QUuid> exports_;
    std::set<QUuid> exported_;
    std::set<QUuid> dicomSent_;
    std::set<QUuid> cloudSent_;
    std::map<QUuid, std::set<int>> usersOf_;
    std::vector<std::pair<QUuid, QString>> names_;
    bool secondInUse_ = false;
};

} // namespace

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
