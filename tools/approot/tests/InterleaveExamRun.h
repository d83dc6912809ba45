#pragma once

// The exam family's run of the interleaving road: its own acts (a measurement, the patient
// form, finishes, exports and sends, a finished exam opened, users signing out and in, a second
// scanner), in InterleaveExamTest.cpp, and its judgements of where each exam and capture went,
// in InterleaveExamJudge.cpp.

#include "tools/approot/Road.h"
#include "tools/approot/tests/InterleaveRun.h"
#include "tools/approot/tests/InterleaveSequence.h"

#include "core/exam/Exam.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qov::approot::interleave {

std::vector<exam::Capture> capturesOfExam(const exam::Exam& exam);
std::set<QUuid> cinesOf(const exam::Exam& exam);

class ExamRun : public Run {
public:
    ExamRun(Road& road, Sequence sequence, std::array<RoadUser, userCount> users,
            std::array<QString, userCount> servers)
        : Run(road, std::move(sequence)), users_(std::move(users)), servers_(std::move(servers)) {}

    void watchExam();
    void judge();

protected:
    int currentUser() override;
    bool mayAct(const Step& step) override { return step.act == Act::signIn || currentUser() >= 0; }

    /// Waits for the sign-in or sign-out begun last to reach the composition.
    void settleAccount();
    bool act(const Step& step) override;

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
    ExamPtr lastFinished(const std::set<QUuid>& done);
    int userOf(const QUuid& examID) const;
    ExamPtr finished(const QUuid& examID) const;
    /// The user opens the newest exam they finished: it comes back whole.
    void openFinished();

    /// The ids of the DICOM servers the application lists that are not the user's own.
    std::string othersListed(int user);

    /// A list the application holds while a user is signed in is that user's sign-in's refresh
    /// (the last user's list goes before the next user is announced): it lists no server of
    /// another user's.
    void judgeOthersServers();

    /// The DICOM servers the application lists for the signed-in user, once their sign-in's
    /// refresh has arrived, are that user's own.
    void judgeServerList();

    /// Each exam with captures the user signed in at the end finished is listed as completed
    /// (an exam finished with nothing in it is not stored). Finished in this sign-in, it is
    /// listed as the very exam the finish handed over: what was stored is judged by
    /// `judgeReadBack`.
    void judgeCompletedList();

    /// The exams a new completed list over a new store on `folder` opens, as a new start of the
    /// application reads them: each of `ids` it lists, as it opens. Empty when the list never
    /// came.
    std::map<QUuid, ExamPtr> readBack(const QString& folder, const std::vector<QUuid>& ids);

    /// Each exam with captures a user finished is read back from that user's folder as a new
    /// start of the application reads it: it is listed as completed and opens with the
    /// captures and the patient it was finished with. A completion still on its way to the
    /// store is waited for by reading again.
    void judgeReadBack(const QStringList& folders);

    /// A finish that waited for its recording completes the exam for its user once the clip
    /// is filed; a change of user first closes the exam unfinished in its user's folder,
    /// with the clip, as at any change of user.
    void judgeWaitingFinishes(const QStringList& folders);

    /// No exam is the exam in progress of two users.
    void judgeUsersOfExams();

    /// Each stored exam's patient is one the form gave that exam, or none, and its operator
    /// the user of its folder.
    void judgePatients(const QStringList& folders);

    /// Every export wrote each capture of its exam, as a picture or an AVI cine.
    void judgeExports();

    /// Each send reaches its user's server only; a user signed in at the end has every send
    /// of theirs there whole.
    void judgeDicom();

    /// Each cloud send goes with its user's token; a user signed in at the end has each of
    /// their sent exams' cines arrived, each once.
    void judgeCloud();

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

} // namespace qov::approot::interleave
