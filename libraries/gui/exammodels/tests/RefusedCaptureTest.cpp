// A capture whose images the store refuses, as a full disk does: once the refusal is
// answered the capture is no longer in the exam it was filed in, in memory or in the stored
// record, whether that exam is still in progress or ended while the images were written.

#include "gui/exammodels/CurrentExam.h"

#include "gui/exammodels/tests/ExamSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace qov::model {
namespace {

const QString fullDisk = QStringLiteral("No space left on device");

/// The exam's capture ids, as text.
std::vector<std::string> captureIds(const exam::Exam& exam) {
    std::vector<std::string> ids;
    for (const exam::Session& session : exam.sessions) {
        for (const exam::Capture& capture : session.captures) {
            ids.push_back(capture.id.toString().toStdString());
        }
    }
    return ids;
}

std::vector<std::string> texts(const std::vector<QUuid>& ids) {
    std::vector<std::string> out;
    for (const QUuid& id : ids) {
        out.push_back(id.toString().toStdString());
    }
    return out;
}

class RefusedCapture : public test::ExamInProgressTest {
protected:
    void capture(const exam::Capture& capture, const CaptureTarget& taken) {
        const exam::CineRef cine{QUuid::createUuid(), QDateTime::currentDateTime()};
        exam.newCapture(CaptureType::image, capture, {}, cine, test::probe(), {}, taken);
    }

    /// The record the store was last given for the exam.
    ExamPtr lastRecord(const QUuid& examID) const {
        const auto writes = storage.callsOf("updateExam");
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (it->exam && it->exam->id == examID) {
                return it->exam;
            }
        }
        return nullptr;
    }
};

TEST_F(RefusedCapture, ItLeavesTheExamItWasFiledInWhenTheRefusalIsAnswered) {
    const struct {
        const char* name;
        bool earlierCapture; ///< a capture stored before the refused one
        std::function<void(CurrentExam&, test::UserSource&)> meanwhile;
        bool inProgress;   ///< the exam is still in progress when the answer comes
        bool listedAgain;  ///< the list of unfinished exams gets the record without it
        bool writtenAgain; ///< the store gets the record without it
    } cases[] = {
        {"in progress", true, nullptr, true, true, true},
        {"in progress, its only capture", false, nullptr, true, true, true},
        {"closed meanwhile", true, [](CurrentExam& e, test::UserSource&) { e.closeExam(); }, false,
         true, true},
        {"finished meanwhile", true, [](CurrentExam& e, test::UserSource&) { e.finishExam(); },
         false, false, true},
        {"closed by a change of user meanwhile", true,
         [](CurrentExam&, test::UserSource& users) {
             auto next = std::make_shared<cloud::UserInfo>();
             next->id = 42;
             users.user.set(next);
         },
         false, false, true},
        {"discarded meanwhile", true, [](CurrentExam& e, test::UserSource&) { e.discardExam(); },
         false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        users.user.set(nullptr);
        exam.closeExam();
        settle();
        notes.clear();
        exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
        const QUuid examID = exam.examID();
        const CaptureTarget taken = target();
        const exam::Capture kept = test::captureShowing({});
        if (c.earlierCapture) {
            capture(kept, taken);
            settle();
        }

        storage.hold();
        storage.failNext("storeImages", fullDisk);
        const exam::Capture refused = test::captureShowing({});
        capture(refused, taken);
        exam.trashCapture(refused.id);
        ASSERT_NE(exam::findCapture(*published(), refused.id), nullptr) << "filed when taken";
        if (c.meanwhile) {
            c.meanwhile(exam, users);
        }
        const std::size_t writes = storage.callsOf("updateExam").size();
        QSignalSpy listed(&exam, &CurrentExam::examStored);
        storage.release();
        settle();

        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes[0].second, "Capture failed due to internal error.");
        const std::vector<std::string> left =
            texts(c.earlierCapture ? std::vector<QUuid>{kept.id} : std::vector<QUuid>{});
        if (c.inProgress) {
            ASSERT_TRUE(published());
            EXPECT_EQ(captureIds(*published()), left);
            EXPECT_TRUE(published()->sessions.back().trash.empty());
        }
        if (c.writtenAgain) {
            ASSERT_GT(storage.callsOf("updateExam").size(), writes);
            const ExamPtr record = lastRecord(examID);
            ASSERT_TRUE(record);
            EXPECT_EQ(captureIds(*record), left);
        } else {
            EXPECT_EQ(storage.callsOf("updateExam").size(), writes);
        }
        if (c.listedAgain) {
            ASSERT_EQ(listed.count(), 1);
            const auto shown = listed[0][0].value<ExamPtr>();
            ASSERT_TRUE(shown);
            EXPECT_EQ(shown->id, examID);
            EXPECT_EQ(captureIds(*shown), left);
        } else {
            EXPECT_EQ(listed.count(), 0);
        }
    }
}

// The store's answers for other captures leave them where they are, and a capture stored
// after the refusal is kept.
TEST_F(RefusedCapture, OnlyTheRefusedCaptureLeaves) {
    exam.startNewExam(test::workflowOf("abdomen"), test::probe(), {}, "");
    const CaptureTarget taken = target();
    const exam::Capture first = test::captureShowing({});
    const exam::Capture refused = test::captureShowing({});
    const exam::Capture last = test::captureShowing({});
    storage.hold();
    capture(first, taken);
    storage.failNext("storeImages", fullDisk);
    capture(refused, taken);
    capture(last, taken);
    storage.release();
    settle();
    EXPECT_EQ(captureIds(*published()), texts({first.id, last.id}));
    EXPECT_EQ(captureIds(*lastRecord(exam.examID())), texts({first.id, last.id}));
    ASSERT_EQ(notes.size(), 1u);
}

} // namespace
} // namespace qov::model
