// What every exam store answers, run over the folder store and over the test store of the
// exam models: what was stored reads back, under the status it was given, until deleted;
// what cannot be kept is refused; every answer comes once, off the calling thread.

#include "tools/examstore/tests/StoreContract.h"

#include <gtest/gtest.h>

namespace qov::examstore::test {
namespace {

TYPED_TEST(StoreContract, ExamsAreListedUnderTheirCloudStatus) {
    auto& ask = this->ask;
    const exam::Exam first = newExam(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC), "A");
    exam::Exam second = newExam(QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC), "B");
    ASSERT_FALSE(ask.update(shared(first)));
    ASSERT_FALSE(ask.update(shared(second)));
    // The later version is the stored one.
    second.patient.texts["last name"] = "Doe";
    ASSERT_FALSE(ask.update(shared(second)));

    auto inProgress = ask.exams({0});
    ASSERT_EQ(inProgress.size(), 2u);
    for (const patient::ExamEntry& entry : inProgress) {
        ASSERT_TRUE(entry.exam);
        EXPECT_FALSE(entry.status);
        EXPECT_FALSE(entry.error);
        EXPECT_EQ(*entry.exam, entry.exam->id == first.id ? first : second);
    }

    // Completed, the exam is no longer in progress; its status reads back whole.
    ASSERT_FALSE(std::get<0>(this->answers.template ask<>([&](auto done) {
        this->store->setExamCompleted(first.id, true, this->when, QString("by hand"), done);
    })));
    EXPECT_EQ(ask.ids({0}), std::vector<QUuid>{second.id});
    const auto completed = ask.exams({1, 2});
    ASSERT_EQ(completed.size(), 1u);
    EXPECT_EQ(*completed[0].exam, first);
    EXPECT_EQ(completed[0].status, (exam::StatusEntry{1, this->when, QString("by hand")}));

    ASSERT_FALSE(ask.status(second.id, 3, this->when));
    EXPECT_EQ(ask.ids({3}), std::vector<QUuid>{second.id});
    EXPECT_TRUE(ask.ids({0}).empty());
    // Storing the exam again keeps its status.
    ASSERT_FALSE(ask.update(shared(second)));
    EXPECT_EQ(ask.ids({3}), std::vector<QUuid>{second.id});

    const QUuid unknown = QUuid::createUuid();
    auto [error, statuses] =
        this->answers.template ask<std::map<QUuid, exam::StatusEntry>>([&](auto done) {
            this->store->loadStatus({first.id, unknown, second.id}, done);
        });
    EXPECT_FALSE(error);
    EXPECT_EQ(statuses,
              (std::map<QUuid, exam::StatusEntry>{{first.id, {1, this->when, QString("by hand")}},
                                                  {second.id, {3, this->when, boost::none}}}));
}

TYPED_TEST(StoreContract, DeletingAnExamTakesWhatWasStoredForItAndItsSpace) {
    auto& ask = this->ask;
    const long long empty = ask.space();
    const exam::Exam kept = newExam(this->when, "kept");
    const exam::Exam gone = newExam(this->when, "gone");
    ASSERT_FALSE(ask.update(shared(kept)));
    ASSERT_FALSE(ask.update(shared(gone)));
    ASSERT_FALSE(ask.status(gone.id, 1, this->when));
    const exam::CineRef cine = newCine();
    ASSERT_FALSE(ask.images(gone.id, cine, frames({1000, 2000, 3000})));
    const long long withFrames = ask.space();
    EXPECT_GE(withFrames, empty + 36);
    ASSERT_FALSE(ask.raw(gone.id, cine, "17rawdata.tar", QByteArray(1000, 'r')));
    EXPECT_GE(ask.space(), withFrames + 1000);

    ASSERT_FALSE(ask.remove(gone.id));
    EXPECT_EQ(ask.ids({0, 1}), std::vector<QUuid>{kept.id});
    auto [error, statuses] = this->answers.template ask<std::map<QUuid, exam::StatusEntry>>(
        [&](auto done) { this->store->loadStatus({gone.id}, done); });
    EXPECT_FALSE(error);
    EXPECT_TRUE(statuses.empty());
    auto [cineError, cines] = this->answers.template ask<std::vector<exam::CineStatus>>(
        [&](auto done) { this->store->loadCines(gone.id, done); });
    EXPECT_TRUE(cines.empty());
    ASSERT_FALSE(ask.remove(kept.id));
    EXPECT_EQ(ask.space(), empty);

    // Nothing to delete is no failure.
    EXPECT_FALSE(ask.remove(QUuid::createUuid()));
}

TYPED_TEST(StoreContract, WhatCannotBeKeptIsRefusedAndLeavesNothing) {
    auto& ask = this->ask;
    const exam::Exam exam = newExam(this->when);
    ASSERT_FALSE(ask.update(shared(exam)));
    const long long before = ask.space();

    EXPECT_TRUE(ask.update(nullptr));
    EXPECT_TRUE(ask.images(QUuid(), newCine(), frames({1000})));
    EXPECT_TRUE(ask.images(exam.id, exam::CineRef{}, frames({1000})));
    // A raw data file name is one plain name: it never leaves the store's folder.
    for (const char* name : {"../escape", "a/b", "..", "", "/etc/passwd", "a\\b"}) {
        EXPECT_TRUE(ask.raw(exam.id, newCine(), name, QByteArray(100, 'x'))) << name;
    }
    EXPECT_EQ(ask.space(), before);
    EXPECT_EQ(ask.ids({0}), std::vector<QUuid>{exam.id});
}

} // namespace
} // namespace qov::examstore::test
