// What every exam store answers of the upload records: DICOM destinations, export status,
// shares and cines read back as stored.

#include "tools/examstore/tests/StoreContract.h"

#include <gtest/gtest.h>

namespace qov::examstore::test {
namespace {

// Runs as one test body over both stores, with a single exam stored first and its DICOM
// destinations, export status, share and cines then written and read back. Each call goes through
// the fixture's Answers, which blocks until the completion has run, so a later step sees what the
// earlier ones stored. Writes hand back just the error, where a false value means success; loads
// hand back the error and the values. Teardown then checks that the answers came once and on
// another thread.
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
    // Repeats the first pair with code 3, so two destinations remain, not three, and the replaced
    // one stays in first place.
    ASSERT_FALSE(dicom("PACS", "10.0.0.1", 3));
    auto [dicomError, destinations] =
        answers.template ask<std::map<QUuid, std::vector<dicom::StatusEntry>>>([&](auto done) {
            // The random id has no records: the expected map has no key for it, not an empty list.
            store.loadDicomStatus({exam.id, QUuid::createUuid()}, done);
        });
    EXPECT_FALSE(dicomError);
    EXPECT_EQ(destinations, (std::map<QUuid, std::vector<dicom::StatusEntry>>{
                                {exam.id,
                                 {{"PACS", "10.0.0.1", 3, this->when, boost::none},
                                  {"PACS", "10.0.0.2", 1, this->when, boost::none}}}}));

    // Code 1 is overwritten by code 2, since an exam has one export status.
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
    // A missing share reads as a null pointer without an error.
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
    // Stops the test here if nothing came back, as the next line dereferences the pointer.
    ASSERT_TRUE(loadShare(exam.id));
    EXPECT_EQ(*loadShare(exam.id), *share);
    ASSERT_FALSE(putShare(nullptr));
    EXPECT_FALSE(loadShare(exam.id));

    // Every stored cine once, in the order first stored, with its time.
    const exam::CineRef one = newCine();
    exam::CineRef two = newCine();
    // newCine gives the same time to both cines, so without this shift swapped times would go
    // unnoticed.
    two.dateTime = two.dateTime.addSecs(5);
    ASSERT_FALSE(this->ask.images(exam.id, one, frames({1000})));
    ASSERT_FALSE(this->ask.images(exam.id, two, frames({5000})));
    // More frames for the first cine must neither list it twice nor move it behind the second.
    ASSERT_FALSE(this->ask.images(exam.id, one, frames({2000})));
    auto [cineError, cines] = answers.template ask<std::vector<exam::CineStatus>>(
        [&](auto done) { store.loadCines(exam.id, done); });
    EXPECT_FALSE(cineError);
    EXPECT_EQ(cines, (std::vector<exam::CineStatus>{{one.id, one.dateTime, boost::none},
                                                    {two.id, two.dateTime, boost::none}}));
    // An exam the store doesn't know has an empty cine list, not an error.
    auto [noError, none] = answers.template ask<std::vector<exam::CineStatus>>(
        [&](auto done) { store.loadCines(QUuid::createUuid(), done); });
    EXPECT_FALSE(noError);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace qov::examstore::test
