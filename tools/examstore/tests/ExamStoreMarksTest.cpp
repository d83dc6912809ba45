// The folder store on a full disk: a write it refused changes nothing, in memory as on disk,
// and the marks that decide what is sent or resumed are kept all the same. A new store over
// the same folder reads what the last one said it held.

#include "tools/examstore/tests/ExamStoreFixture.h"

#include "core/testsupport/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qov::examstore::test {
namespace {

using DicomStatuses = std::map<QUuid, std::vector<dicom::StatusEntry>>;

class ExamStoreMarksTest : public ExamStoreTest {
protected:
    /// The store over a small disk of the test's own; false when there is none.
    bool overSmallDisk() {
        store.reset();
        disk = std::make_unique<qov::test::SmallDisk>(folder.path());
        if (!disk->mounted()) {
            return false;
        }
        reopen();
        return true;
    }

    void TearDown() override {
        ExamStoreTest::TearDown();
        disk.reset();
    }

    boost::optional<exam::StatusEntry> statusOf(const QUuid& id) {
        auto [error, statuses] = answers.ask<std::map<QUuid, exam::StatusEntry>>(
            [&](auto done) { store->loadStatus({id}, done); });
        EXPECT_FALSE(error);
        const auto found = statuses.find(id);
        return found == statuses.end() ? boost::none
                                       : boost::optional<exam::StatusEntry>(found->second);
    }
    std::vector<dicom::StatusEntry> dicomOf(const QUuid& id) {
        auto [error, statuses] =
            answers.ask<DicomStatuses>([&](auto done) { store->loadDicomStatus({id}, done); });
        EXPECT_FALSE(error);
        return statuses[id];
    }
    boost::optional<exam::ExportStatusEntry> exportOf(const QUuid& id) {
        auto [error, statuses] = answers.ask<std::map<QUuid, exam::ExportStatusEntry>>(
            [&](auto done) { store->loadExportStatus({id}, done); });
        EXPECT_FALSE(error);
        const auto found = statuses.find(id);
        return found == statuses.end() ? boost::none
                                       : boost::optional<exam::ExportStatusEntry>(found->second);
    }
    std::shared_ptr<const exam::Share> shareOf(const QUuid& id) {
        auto [error, share] = answers.ask<std::shared_ptr<const exam::Share>>(
            [&](auto done) { store->loadShare(id, done); });
        EXPECT_FALSE(error);
        return share;
    }
    MaybeError dicomMark(const QUuid& id, const QString& title, std::int32_t code,
                         const boost::optional<QString>& reason = boost::none) {
        return std::get<0>(answers.ask<>([&](auto done) {
            store->setDicomStatus(id, title, "10.0.0.1", code, when, reason, done);
        }));
    }

    std::unique_ptr<qov::test::SmallDisk> disk;
};

/// What one exam holds of all the store keeps of it but its frames.
struct Held {
    ExamPtr exam;
    boost::optional<exam::StatusEntry> status;
    std::vector<dicom::StatusEntry> dicom;
    boost::optional<exam::ExportStatusEntry> exported;
    std::shared_ptr<const exam::Share> share;
};

// Each write the full disk refuses is answered with its error and leaves the exam as the
// disk holds it: the store answers so at once, and so does a new store over the folder.
TEST_F(ExamStoreMarksTest, AWriteTheFullDiskRefusedLeavesTheExamAsOnDisk) {
    if (!overSmallDisk()) {
        QOV_SKIP_UNLESS_REQUIRED("no small filesystem: " + disk->why());
    }
    struct Case {
        const char* name;
        std::int32_t storedCode; ///< -1: no status stored yet
        std::function<MaybeError(const QUuid&)> write;
    };
    const std::vector<Case> cases = {
        {"a finish", 0, [this](const QUuid& id) { return ask->status(id, 1, when); }},
        {"the first status", -1, [this](const QUuid& id) { return ask->status(id, 1, when); }},
        // The cloud's marks move a finished exam; they never finish one.
        {"a queue mark of an exam in progress", 0,
         [this](const QUuid& id) { return ask->status(id, 2, when); }},
        {"an export status", 1,
         [this](const QUuid& id) {
             return std::get<0>(answers.template ask<>(
                 [&](auto done) { store->setExportStatus(id, 3, when, boost::none, done); }));
         }},
        {"a share", 1,
         [this](const QUuid& id) {
             auto share = std::make_shared<exam::Share>();
             share->publicMessage = QString("hello");
             return std::get<0>(answers.template ask<>(
                 [&](auto done) { store->updateExamShare(id, share, done); }));
         }},
        {"the exam's fields", 1,
         [this](const QUuid&) {
             exam::Exam changed = *ask->exams({0, 1}).front().exam;
             changed.patient.texts["last name"] = "Roe";
             return ask->update(shared(changed));
         }},
        {"a new cine", 1,
         [this](const QUuid& id) { return ask->images(id, newCine(), frames({7000})); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        disk->release();
        reopen();
        for (const QUuid& id : ask->ids({0, 1, 2, 3})) {
            ASSERT_FALSE(ask->remove(id));
        }
        const exam::Exam exam = newExam(when);
        ASSERT_FALSE(ask->update(shared(exam)));
        if (c.storedCode >= 0) {
            ASSERT_FALSE(ask->status(exam.id, c.storedCode, when));
        }
        const auto held = [&] {
            const auto entries = ask->exams({0, 1, 2, 3});
            return Held{entries.empty() ? nullptr : entries.front().exam, statusOf(exam.id),
                        dicomOf(exam.id), exportOf(exam.id), shareOf(exam.id)};
        };
        const auto same = [](const Held& a, const Held& b) {
            return a.exam && b.exam && *a.exam == *b.exam && a.status == b.status &&
                   a.dicom == b.dicom && a.exported == b.exported && !a.share == !b.share;
        };
        const Held before = held();
        ASSERT_TRUE(disk->fill());

        EXPECT_TRUE(c.write(exam.id));
        EXPECT_TRUE(same(held(), before));
        reopen();
        EXPECT_TRUE(same(held(), before));
    }
}

// The marks that decide what is sent or resumed take no new space: on a full disk the DICOM
// destinations' sending, sent and failed, and a finished exam's queued and uploaded are
// stored, answered as stored, and read back by a new store, while the disk stays full.
TEST_F(ExamStoreMarksTest, TheMarksHoldOnAFullDisk) {
    if (!overSmallDisk()) {
        QOV_SKIP_UNLESS_REQUIRED("no small filesystem: " + disk->why());
    }
    const exam::Exam exam = newExam(when);
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->status(exam.id, 1, when));
    ASSERT_TRUE(disk->fill());

    struct Step {
        const char* name;
        std::function<MaybeError()> write;
        boost::optional<exam::StatusEntry> status;
        std::vector<dicom::StatusEntry> dicom;
    };
    const exam::StatusEntry finished{1, when, boost::none};
    const exam::StatusEntry queued{2, when, boost::none};
    const exam::StatusEntry uploaded{3, when, boost::none};
    const dicom::StatusEntry sending{"PACS", "10.0.0.1", 1, when, boost::none};
    const dicom::StatusEntry sent{"PACS", "10.0.0.1", 3, when, boost::none};
    const dicom::StatusEntry other{"OTHER", "10.0.0.1", 1, when, boost::none};
    const dicom::StatusEntry cancelled{"OTHER", "10.0.0.1", 2, when, QString("Cancelled")};
    const std::vector<Step> steps = {
        {"a send begins", [&] { return dicomMark(exam.id, "PACS", 1); }, finished, {sending}},
        {"it ends", [&] { return dicomMark(exam.id, "PACS", 3); }, finished, {sent}},
        {"a second destination",
         [&] { return dicomMark(exam.id, "OTHER", 1); },
         finished,
         {sent, other}},
        {"its send cancelled",
         [&] { return dicomMark(exam.id, "OTHER", 2, QString("Cancelled")); },
         finished,
         {sent, cancelled}},
        {"queued for the cloud",
         [&] { return ask->status(exam.id, 2, when); },
         queued,
         {sent, cancelled}},
        {"uploaded", [&] { return ask->status(exam.id, 3, when); }, uploaded, {sent, cancelled}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const MaybeError error = step.write();
        EXPECT_FALSE(error) << error->toStdString();
        EXPECT_EQ(statusOf(exam.id), step.status);
        EXPECT_EQ(dicomOf(exam.id), step.dicom);
        reopen();
        EXPECT_EQ(statusOf(exam.id), step.status);
        EXPECT_EQ(dicomOf(exam.id), step.dicom);
        const auto entries = ask->exams({step.status->status});
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(*entries[0].exam, exam);
    }
    // Once there is room, the record is written whole again, the marks in it.
    disk->release();
    exam::Exam changed = exam;
    changed.patient.texts["last name"] = "Roe";
    ASSERT_FALSE(ask->update(shared(changed)));
    reopen();
    EXPECT_EQ(statusOf(exam.id), uploaded);
    EXPECT_EQ(dicomOf(exam.id), (std::vector<dicom::StatusEntry>{sent, cancelled}));
    EXPECT_EQ(*ask->exams({3}).at(0).exam, changed);
}

QString marksOf(const QTemporaryDir& folder, const QUuid& id) {
    return folder.filePath("exams/" + id.toString(QUuid::WithoutBraces) + "/marks.dat");
}

// A folder written before the store kept marks apart (no marks file) loads as before, and a
// marks file that does not read (damaged, or its last write cut short) leaves the statuses
// to what is whole: the record file, or the marks before the cut.
TEST_F(ExamStoreMarksTest, FoldersWithoutWholeMarksLoadFromWhatIsWhole) {
    const exam::Exam exam = newExam(when);
    ASSERT_FALSE(ask->update(shared(exam)));
    ASSERT_FALSE(ask->status(exam.id, 1, when));
    ASSERT_FALSE(dicomMark(exam.id, "PACS", 1));
    const QString marks = marksOf(folder, exam.id);
    ASSERT_TRUE(QFile::exists(marks));
    store.reset();
    const dicom::StatusEntry sending{"PACS", "10.0.0.1", 1, when, boost::none};
    const dicom::StatusEntry sent{"PACS", "10.0.0.1", 3, when, boost::none};

    // As an older store left it: opened with room, the store makes its marks file.
    ASSERT_TRUE(QFile::remove(marks));
    reopen();
    EXPECT_EQ(statusOf(exam.id), (exam::StatusEntry{1, when, boost::none}));
    EXPECT_EQ(dicomOf(exam.id), std::vector<dicom::StatusEntry>{sending});
    EXPECT_TRUE(QFile::exists(marks));
    ASSERT_FALSE(dicomMark(exam.id, "PACS", 3));
    reopen();
    EXPECT_EQ(dicomOf(exam.id), std::vector<dicom::StatusEntry>{sent});

    // The newest slot torn, as by a stop in the middle of its write, before the record file
    // was written after it: the mark before it holds. The two slots take turns, so the
    // newest is the one whose bytes the last write changed.
    store.reset();
    const QString record = QFileInfo(marks).dir().filePath("record.dat");
    ASSERT_TRUE(QFile::copy(marks, marks + ".bak"));
    ASSERT_TRUE(QFile::copy(record, record + ".bak"));
    reopen();
    ASSERT_FALSE(dicomMark(exam.id, "PACS", 1));
    store.reset();
    ASSERT_TRUE(QFile::remove(record));
    ASSERT_TRUE(QFile::rename(record + ".bak", record));
    QFile before(marks + ".bak");
    QFile file(marks);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray old = before.readAll();
    QByteArray bytes = file.readAll();
    ASSERT_EQ(old.size(), bytes.size());
    int changedAt = -1;
    for (int i = 0; i < bytes.size() && changedAt < 0; ++i) {
        changedAt = old[i] != bytes[i] ? i : -1;
    }
    ASSERT_GE(changedAt, 0);
    bytes[changedAt] = static_cast<char>(bytes[changedAt] ^ 0x55);
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    reopen();
    EXPECT_EQ(dicomOf(exam.id), std::vector<dicom::StatusEntry>{sent});

    // Damaged whole: the record file speaks.
    store.reset();
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(QByteArray(8192, 'x')), 8192);
    file.close();
    reopen();
    EXPECT_EQ(statusOf(exam.id), (exam::StatusEntry{1, when, boost::none}));
    EXPECT_EQ(dicomOf(exam.id), std::vector<dicom::StatusEntry>{sent});
    ASSERT_EQ(ask->exams({1}).size(), 1u);
}

} // namespace
} // namespace qov::examstore::test
