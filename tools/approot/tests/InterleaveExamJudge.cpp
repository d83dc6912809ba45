// The exam family's judgements: where each capture and exam went, what a new start reads back,
// and what each export and send carried.

#include "tools/approot/Inputs.h"
#include "tools/approot/Road.h"
#include "tools/approot/RoadPeers.h"
#include "tools/approot/tests/InterleaveExamRun.h"
#include "tools/approot/tests/RoadStages.h"
#include "tools/examstore/ExamStore.h"

#include "core/thread/FunctionQueue.h"
#include "gui/file/DicomWriter.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>

namespace qov::approot::interleave {

namespace {

/// The SOP instances of the DICOM files below `folder`.
std::set<std::string> instancesBelow(const QString& folder) {
    // A file that does not load, or that carries no SOP instance, is passed over without a fault.
    // A file still being written therefore counts as not arrived, and callers that poll this find
    // it on a later call.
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
        // Only the last suffix is cut, so the name is left in the form of capture.id.toString(),
        // braces included, which judgeExports compares it with. A capture written both as a PNG
        // and as an AVI counts once.
        found.insert(QFileInfo(it.next()).completeBaseName());
    }
    return found;
}

} // namespace

// Runs once, after the sequence has been performed. The account is settled first because the later
// judges ask currentUser() who is signed in at the end, and a sign-in still on its way would
// change that answer between them. The judges mostly poll with a time limit, since completions,
// exports and sends may still be under way, and they report through fault() rather than stopping
// at the first failure.
void ExamRun::judge() {
    settleAccount();
    judgeScreenAndTaps();
    // Each action asks a run or a stop, or a load of the application and its run.
    judgeRequests(6 + 4 * sequence_.steps.size());
    // Filled in the order of users_, so that folders[user] is the folder of users_[user] in each
    // judge that takes the list.
    QStringList folders;
    for (const RoadUser& user : users_) {
        folders << road_.patientFolder(user.id);
    }
    // The user may be negative, as currentUser() gives -1 when nobody is signed in. That has to
    // yield an empty folder before users_ is indexed.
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

// Each foreign id comes with a space before it, and an empty string means none. With user 0 owning
// server 5 and a list of 5 and 9, the result is " 9". No list at all also gives an empty string,
// so a caller that needs the list to be there must check that itself.
std::string ExamRun::othersListed(int user) {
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

// Called from the handlers that watchExam connects, so it judges the list as it stands at that
// moment and does not wait. With nobody signed in, or no list held yet, there is nothing to fault.
void ExamRun::judgeOthersServers() {
    const int user = currentUser();
    if (user < 0) {
        return;
    }
    if (const std::string others = othersListed(user); !others.empty()) {
        fault("step " + std::to_string(step_) + ": user " + std::to_string(user + 1) +
              " is shown DICOM servers not theirs (ids" + others + ")");
    }
}

void ExamRun::judgeServerList() {
    const int user = currentUser();
    if (user < 0) {
        return;
    }
    // Both lambdas read the application's list afresh at each call. The wait below needs that to
    // see the refresh arrive, and the message after a timeout then describes the list as it is by
    // then.
    const auto others = [&] { return othersListed(user); };
    const auto ownListed = [&] {
        const cloud::DicomServersPtr servers = app().inputs().dicomServers.get();
        const int own = users_[user].dicomServers[0].id;
        // A list that has not come yet counts as not showing the user's server, so the wait goes
        // on instead of passing on an empty result.
        return servers && std::any_of(servers->begin(), servers->end(),
                                      [&](const cloud::DicomServer& s) { return s.id == own; });
    };
    if (!stages::settles([&] { return others().empty() && ownListed(); },
                         10000 * sanitizerSlowdown)) {
        fault("user " + std::to_string(user + 1) + " is shown DICOM servers not theirs (ids" +
              others() + ")" + (ownListed() ? "" : ", and not their own"));
    }
}

void ExamRun::judgeCompletedList() {
    const int user = currentUser();
    upload::CompletedModel& list = app().completedList();
    for (const Finished& f : finished_) {
        // Only exams of the user signed in now can be in the list the application shows. Those of
        // the other user are judged from their folder in judgeReadBack.
        if (f.user != user || capturesOfExam(*f.exam).empty()) {
            continue;
        }
        ExamPtr opened;
        // The slot writes to a local of this loop turn by reference, so the connection must be cut
        // before the turn ends. Left in place, the next exam's signal would write to a variable
        // that is gone.
        const QMetaObject::Connection review =
            QObject::connect(&list, &upload::CompletedModel::reviewExam,
                             [&opened](const ExamPtr& read) { opened = read; });
        const bool listed = stages::settles(
            [&] {
                // Asked again at each poll: an exam not listed yet opens nothing, and reviewExam
                // is not sent later for a request made too early.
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

std::map<QUuid, ExamPtr> ExamRun::readBack(const QString& folder, const std::vector<QUuid>& ids) {
    using upload::CompletedController;
    using upload::CompletedModel;
    // Gone in the reverse order: the list, then the store, which answers what it was
    // asked to a controller that is gone, then the queue's target with what was posted.
    QObject anchor;
    // Declared before the store, list and controller because locals are destroyed in reverse
    // order. Moving a declaration here changes what is still alive when the others go.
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
    // Connected after the list's own slot on purpose. Qt calls slots in the order they were
    // connected, so once loaded is true the list has already taken the exams and openExam can find
    // them.
    QObject::connect(&controller, &CompletedController::replaceExams, &list,
                     [&loaded](const std::vector<ExamPtr>&) { loaded = true; });
    std::map<QUuid, ExamPtr> opened;
    // A list that never loads gives the same empty map as a list that opens nothing. The caller
    // tells success by comparing the number of exams opened with the number it asked for.
    if (!stages::settles([&] { return loaded; }, 10000 * sanitizerSlowdown)) {
        return opened;
    }
    // Only what is sent during openExam itself is caught, as the connection is cut straight after.
    // An id the list does not hold simply has no entry in the result.
    for (const QUuid& id : ids) {
        const QMetaObject::Connection review =
            QObject::connect(&list, &CompletedModel::reviewExam,
                             [&opened](const ExamPtr& read) { opened[read->id] = read; });
        list.openExam(id);
        QObject::disconnect(review);
    }
    return opened;
}

void ExamRun::judgeReadBack(const QStringList& folders) {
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
        // Each poll builds a whole new store and list, and opened keeps the last attempt. The
        // result of the wait is not used, because the loop below names each exam that is missing.
        stages::settles(
            [&] {
                opened = readBack(folders[user], ids);
                return opened.size() == ids.size();
            },
            10000 * sanitizerSlowdown);
        for (const QUuid& id : ids) {
            // Not null here: the ids were gathered from finished_, which is what finished()
            // searches.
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

void ExamRun::judgeWaitingFinishes(const QStringList& folders) {
    for (const Waiting& w : finishesWaiting_) {
        // Finishes asked, completions and changes of user draw their numbers from one counter,
        // order_, so they can be compared. A finish asked at 4 and completed at 6 with a change at
        // 5 is a fault, while one completed at 5 with no change between passes. Both bounds are
        // exclusive.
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
        // The exam was never completed, which is allowed only if the user changed after the finish
        // was asked. The bound is one past the counter so that a change holding the latest number
        // still counts: with order_ at 5, a change at 5 is below 6.
        if (!changed(w.order, order_ + 1)) {
            fault("exam " + idText(w.exam) + " of user " + std::to_string(w.user + 1) +
                  " was never finished, though its recording ended");
            continue;
        }
        // The index is valid because mayAct lets a finish through only with a user signed in.
        const QString& folder = folders[w.user];
        bool stored = false;
        for (const patient::ExamEntry& entry : storedExams(folder)) {
            if (!entry.exam || entry.exam->id != w.exam) {
                continue;
            }
            stored = true;
            // No status, or a status of 0, is taken as unfinished. Any other value means that the
            // exam was completed after its user had gone.
            if (entry.status && entry.status->status != 0) {
                fault("exam " + idText(w.exam) + ", left by a change of user, is stored as " +
                      "finished (status " + std::to_string(entry.status->status) + ")");
            }
            const std::vector<exam::Capture> captures = capturesOfExam(*entry.exam);
            // A recording was running when the finish was asked, so the stored exam must hold at
            // least one cine.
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

void ExamRun::judgeUsersOfExams() {
    for (const auto& [exam, users] : usersOf_) {
        // The target can change while nobody is signed in, which watchExam records as user -1.
        // Those entries are dropped: an exam seen by -1 and 0 has one user and passes, one seen by
        // 0 and 1 is a fault.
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

void ExamRun::judgePatients(const QStringList& folders) {
    for (int user = 0; user < folders.size(); ++user) {
        const QString& folder = folders[user];
        for (const patient::ExamEntry& entry : storedExams(folder)) {
            if (!entry.exam) {
                continue;
            }
            // Stamped by its own user, whoever signed in after.
            const QString operatorName = entry.exam->patient.text("operator first name");
            // An exam without an operator name passes. Only a name that differs from that of the
            // folder's user is a fault.
            if (!operatorName.isEmpty() && operatorName != users_[user].name) {
                fault("exam " + idText(entry.exam->id) + " in the folder of user " +
                      std::to_string(user + 1) + " is stamped by " + operatorName.toStdString());
            }
            const QString name = entry.exam->patient.text("last name");
            if (name.isEmpty()) {
                continue;
            }
            // The form may be filled more than once for an exam, and names_ keeps each name given,
            // so any of them is accepted. Names are built from the seed and the step, as in
            // Road2795-3, so a name found in the wrong exam points to the step that gave it.
            const bool given = std::any_of(names_.begin(), names_.end(), [&](const auto& named) {
                return named.first == entry.exam->id && named.second == name;
            });
            if (!given) {
                fault("exam " + idText(entry.exam->id) + " holds the patient " +
                      name.toStdString() + ", given to another exam");
            }
        }
    }
}

void ExamRun::judgeExports() {
    const QString folder = road_.exportFolder();
    // exports_ holds both the exports asked for and the one at the end of each exam, so an exam
    // may appear twice. The set merges its captures, and one file for each is enough.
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
        // std::includes needs both ranges sorted, which sets are. It tells only that nothing is
        // missing and lets extra files pass, hence the second loop. With nothing wanted it is true
        // at once.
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

void ExamRun::judgeDicom() {
    const int atTheEnd = currentUser();
    std::array<std::set<std::string>, userCount> wanted;
    std::map<std::string, int> ownerOf;
    for (const Finished& f : finished_) {
        for (const exam::Capture& capture : capturesOfExam(*f.exam)) {
            // Owners are noted for the captures of all finished exams, sent or not, so that a
            // stray instance on a server can be traced to its user.
            ownerOf[file::DicomWriter::uidOf(capture.id)] = f.user;
            // Completeness is asked only of the user still signed in, since a change of user may
            // cut a send short. The other user's set stays empty, which skips the wait for them
            // below but not the check of what their server holds.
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
        // Read again after the wait, so that instances which arrived meanwhile are judged too. An
        // instance of user 1's exam in servers_[0] is reported as a capture of user 2 on the
        // server of user 1, as messages count users from one.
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

void ExamRun::judgeCloud() {
    const int atTheEnd = currentUser();
    RoadPeers& peers = road_.peers();
    // cloudSent_ covers the uploads asked from the completed list and those made at the end of an
    // exam.
    for (const QUuid& id : cloudSent_) {
        const ExamPtr exam = finished(id);
        const int user = userOf(id);
        if (!exam || user < 0) {
            continue;
        }
        const std::set<QUuid> cines = cinesOf(*exam);
        if (user == atTheEnd) {
            const auto arrived = [&] {
                // An exam without cines passes at once, as all_of is true for an empty set.
                return std::all_of(cines.begin(), cines.end(),
                                   [&](const QUuid& cine) { return peers.arrivals(cine) > 0; });
            };
            if (!stages::settles(arrived, 30000 * sanitizerSlowdown)) {
                fault("the cloud send of exam " + idText(id) + " did not arrive whole");
            }
        }
        // Checked for a user who has left as well. A cloudSend step stalls the first cine of its
        // exam once, and the repeated transfer must not make that cine arrive twice.
        for (const QUuid& cine : cines) {
            if (peers.arrivals(cine) > 1) {
                fault("a cine of exam " + idText(id) + " arrived " +
                      std::to_string(peers.arrivals(cine)) + " times");
            }
        }
        // Compared with the exam's own user, not with whoever is signed in now. An upload that
        // crosses a change of user and carries on with the next user's token is caught here.
        const QByteArray token = "Bearer " + users_[user].token.toUtf8();
        for (const QByteArray& authorisation : peers.seriesAuthorisations(*exam)) {
            if (authorisation != token) {
                fault(
                    "exam " + idText(id) + " of user " + std::to_string(user + 1) +
                    " went to the cloud with another token (" +
                    (authorisation.isEmpty() ? std::string("none") : authorisation.toStdString()) +
                    ")");
            }
        }
    }
}

} // namespace qov::approot::interleave
