// What every exam store answers, run over the folder store and over the test store of the
// exam models: what was stored reads back, under the status it was given, until deleted;
// what cannot be kept is refused; every answer comes once, off the calling thread.

#include "tools/examstore/ExamStore.h"
#include "tools/examstore/tests/StoreFixtures.h"

#include "gui/exammodels/testing/FakeStorage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qov::examstore::test {
namespace {

template <class Store>
std::unique_ptr<Store> makeStore(const QString& folder);

template <>
std::unique_ptr<ExamStore> makeStore<ExamStore>(const QString& folder) {
    return std::make_unique<ExamStore>(folder);
}

template <>
std::unique_ptr<qov::test::FakeStorage> makeStore<qov::test::FakeStorage>(const QString&) {
    return std::make_unique<qov::test::FakeStorage>();
}

template <class Store>
class StoreContract : public ::testing::Test {
protected:
    void TearDown() override { answers.check(); }

    QTemporaryDir folder;
    std::unique_ptr<Store> store = makeStore<Store>(folder.path());
    Answers answers;
    Ask ask{*store, answers};
    const QDateTime when{QDate(2026, 3, 2), QTime(10, 0, 0, 5), Qt::UTC};
};

struct StoreNames {
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, ExamStore> ? "Folder" : "Fake";
    }
};

using Stores = ::testing::Types<ExamStore, qov::test::FakeStorage>;
TYPED_TEST_SUITE(StoreContract, Stores, StoreNames);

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

TYPED_TEST(StoreContract, UploadRecordsReadBackAsStored) {
    auto& answers = this->answers;
    auto& store = *this->store;
    const exam::Exam exam = newExam(this->when);
    ASSERT_FALSE(this->ask.update(shared(exam)));

    // A destination is its AE title and address together: the same pair is replaced.
    const auto dicom = [&](const char* ae, const char* ip, std::int32_t code) {
        return std::get<0>(answers.template ask<>([&](auto done) {
            store.setDicomStatus(exam.id, ae, ip, code, this->when, boost::none, done);
        }));
    };
    ASSERT_FALSE(dicom("PACS", "10.0.0.1", 1));
    ASSERT_FALSE(dicom("PACS", "10.0.0.2", 1));
    ASSERT_FALSE(dicom("PACS", "10.0.0.1", 3));
    auto [dicomError, destinations] =
        answers.template ask<std::map<QUuid, std::vector<dicom::StatusEntry>>>([&](auto done) {
            store.loadDicomStatus({exam.id, QUuid::createUuid()}, done);
        });
    EXPECT_FALSE(dicomError);
    EXPECT_EQ(destinations, (std::map<QUuid, std::vector<dicom::StatusEntry>>{
                                {exam.id,
                                 {{"PACS", "10.0.0.1", 3, this->when, boost::none},
                                  {"PACS", "10.0.0.2", 1, this->when, boost::none}}}}));

    for (std::int32_t code : {1, 2}) {
        ASSERT_FALSE(std::get<0>(answers.template ask<>([&](auto done) {
            store.setExportStatus(exam.id, code, this->when, QString("disk full"), done);
        })));
    }
    auto [exportError, exports] = answers.template ask<std::map<QUuid, exam::ExportStatusEntry>>(
        [&](auto done) { store.loadExportStatus({exam.id}, done); });
    EXPECT_FALSE(exportError);
    EXPECT_EQ(exports, (std::map<QUuid, exam::ExportStatusEntry>{
                           {exam.id, {2, this->when, QString("disk full")}}}));

    // Shares: none until stored, then the stored one, then none again.
    const auto loadShare = [&](const QUuid& id) {
        auto [error, share] = answers.template ask<std::shared_ptr<const exam::Share>>(
            [&](auto done) { store.loadShare(id, done); });
        EXPECT_FALSE(error);
        return share;
    };
    EXPECT_FALSE(loadShare(exam.id));
    auto share = std::make_shared<exam::Share>();
    share->captures = {"c1", "c2"};
    share->reviewers = exam::ShareChoices{{{4}}, {{9}}, {"a@b.example"}, QString("hi")};
    share->video = exam::VideoShare{"v@b.example", "Heart"};
    share->publicMessage = QString("public");
    const auto putShare = [&](std::shared_ptr<const exam::Share> s) {
        return std::get<0>(
            answers.template ask<>([&](auto done) { store.updateExamShare(exam.id, s, done); }));
    };
    ASSERT_FALSE(putShare(share));
    ASSERT_TRUE(loadShare(exam.id));
    EXPECT_EQ(*loadShare(exam.id), *share);
    ASSERT_FALSE(putShare(nullptr));
    EXPECT_FALSE(loadShare(exam.id));

    // Every stored cine once, in the order first stored, with its time.
    const exam::CineRef one = newCine();
    exam::CineRef two = newCine();
    two.dateTime = two.dateTime.addSecs(5);
    ASSERT_FALSE(this->ask.images(exam.id, one, frames({1000})));
    ASSERT_FALSE(this->ask.images(exam.id, two, frames({5000})));
    ASSERT_FALSE(this->ask.images(exam.id, one, frames({2000})));
    auto [cineError, cines] = answers.template ask<std::vector<exam::CineStatus>>(
        [&](auto done) { store.loadCines(exam.id, done); });
    EXPECT_FALSE(cineError);
    EXPECT_EQ(cines, (std::vector<exam::CineStatus>{{one.id, one.dateTime, boost::none},
                                                    {two.id, two.dateTime, boost::none}}));
    auto [noError, none] = answers.template ask<std::vector<exam::CineStatus>>(
        [&](auto done) { store.loadCines(QUuid::createUuid(), done); });
    EXPECT_FALSE(noError);
    EXPECT_TRUE(none.empty());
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
