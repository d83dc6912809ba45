/*
 * Tests how item reports become one progress figure and one outcome per upload and exam. The
 * accumulator posts its signals through a FunctionQueue, so the tests report first, then run the
 * event loop until a fence, a failure under an id of its own, has come through. Recorder packs
 * this up for the table of report sequences and for the case of two exams. The other tests connect
 * the accumulator to the two list models, and destroy it while reports are still queued.
 */
#include "gui/upload/Accumulator.h"

#include "core/testsupport/EventLoop.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"

#include <QObject>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::upload {
namespace {

// `item` is an index into Recorder::items, so 0 to 2. `sent` and `total` count for progress only,
// and a removal ignores the item as well.
struct Op {
    char kind; ///< 'p' progress, 's' success, 'f' failure, 'r' removal of the upload
    int item;
    qint64 sent = 0;
    qint64 total = 0;
};

/// Records the accumulator's signals for one upload as short texts; a failure of another
/// upload, posted last, marks the end of everything posted before it.
class Recorder {
public:
    // The members are declared in the order they need each other: the anchor for the queue, the
    // queue for the accumulator. Destruction runs the other way, so the accumulator goes first.
    Recorder() : queue_(FunctionQueue::create(&anchor_)), accumulator_(queue_) {
        QObject::connect(
            &accumulator_, &Accumulator::uploadProgress,
            [this](QUuid id, int percent) { add(id, "progress " + std::to_string(percent)); });
        QObject::connect(&accumulator_, &Accumulator::uploadSucceeded,
                         [this](QUuid id) { add(id, "succeeded"); });
        QObject::connect(&accumulator_, &Accumulator::uploadFailed,
                         [this](QUuid id) { add(id, "failed"); });
        // The upload signals carry the upload's id and the completed signals the exam's, which is
        // how add() tells the two apart.
        QObject::connect(&accumulator_, &Accumulator::completedProgress,
                         [this](QUuid id) { add(id, "exam progress"); });
        QObject::connect(&accumulator_, &Accumulator::completedSucceeded,
                         [this](QUuid id) { add(id, "exam succeeded"); });
        QObject::connect(&accumulator_, &Accumulator::completedFailed,
                         [this](QUuid id) { add(id, "exam failed"); });
    }

    // The exam is a parameter so that a test can report the same upload under another exam.
    void run(const std::vector<Op>& ops, const QUuid& examID) {
        for (const Op& op : ops) {
            const QUuid item = items[static_cast<std::size_t>(op.item)];
            if (op.kind == 'p') {
                accumulator_.itemProgress(upload, examID, item, op.sent, op.total);
            } else if (op.kind == 's') {
                accumulator_.itemSucceeded(upload, examID, item);
            } else if (op.kind == 'r') {
                accumulator_.removeUpload(upload, examID);
            } else {
                // Takes every kind not matched above, so a mistyped letter in a table would count
                // as a failure.
                accumulator_.itemFailed(upload, examID, item);
            }
        }
    }

    std::vector<std::string> settle() {
        // One id serves as upload, exam and item, so the fence shares no state with the upload
        // under test.
        accumulator_.itemFailed(fence_, fence_, fence_);
        EXPECT_TRUE(test::processUntil([this] { return fenced_; }));
        // Resetting the flag and emptying events_ lets a test settle again and get only what came
        // since.
        fenced_ = false;
        return std::exchange(events_, {});
    }

    const QUuid upload = QUuid::createUuid();
    const QUuid exam = QUuid::createUuid();
    const std::vector<QUuid> items = {QUuid::createUuid(), QUuid::createUuid(),
                                      QUuid::createUuid()};

private:
    void add(const QUuid& id, const std::string& text) {
        if (id == fence_) {
            // A failure emits its upload signal before its exam signal. Waiting for the second
            // leaves nothing of the fence behind to end a later settle() too early.
            fenced_ = fenced_ || text == "exam failed";
            return;
        }
        events_.push_back((id == exam ? "exam:" : "") + text);
    }

    QObject anchor_;
    std::shared_ptr<FunctionQueue> queue_;
    Accumulator accumulator_;
    const QUuid fence_ = QUuid::createUuid();
    std::vector<std::string> events_;
    bool fenced_ = false;
};

using Events = std::vector<std::string>;

// Each case is a sequence of reports with the full list of signals expected from it, so an extra
// or repeated signal fails as well as a missing one.
TEST(Accumulator, SumsItemsIntoOneFigureAndOneOutcome) {
    const Events progress = {"progress 50", "exam:exam progress"};
    struct Case {
        const char* name;
        std::vector<Op> ops;
        Events expected;
    };
    // The figure is bytes sent over bytes known, rounded: 1 of 200 is 0.5 and shows as 1. It is
    // emitted when it changes, so a start at 0 is silent. A success counts the item's whole size:
    // 50 of 200 becomes 150 of 200, or 75. A failed item leaves the sum: 40 of 200 becomes 40 of
    // 100, so 20 goes back to 40 before "failed". After a failure, the success of another item
    // emits nothing while a third still runs, and new progress of the failed item clears its
    // failure.
    const Case cases[] = {
        {"1 of 3", {{'p', 0, 1, 3}}, {"progress 33", "exam:exam progress"}},
        {"2 of 3", {{'p', 0, 2, 3}}, {"progress 67", "exam:exam progress"}},
        {"1 of 2", {{'p', 0, 1, 2}}, progress},
        {"1 of 200: half goes up", {{'p', 0, 1, 200}}, {"progress 1", "exam:exam progress"}},
        {"unknown size alone", {{'p', 0, 0, 0}}, {}},
        {"success never reported", {{'s', 0}}, {}},
        {"one item of unknown size blocks success",
         {{'p', 0, 0, 0}, {'p', 1, 10, 10}, {'s', 1}},
         {"progress 100", "exam:exam progress"}},
        {"100 of 200",
         {{'p', 0, 100, 100}, {'p', 1, 0, 100}},
         {"progress 100", "exam:exam progress", "progress 50", "exam:exam progress"}},
        // The first success ended the upload; what reports later starts it afresh.
        {"second done while first done",
         {{'p', 0, 100, 100}, {'s', 0}, {'p', 1, 0, 100}, {'s', 1}},
         {"progress 100", "exam:exam progress", "succeeded", "exam:exam succeeded", "succeeded",
          "exam:exam succeeded"}},
        // Every byte of the first was sent, but its peer has not confirmed it.
        {"second done while first sent, unconfirmed",
         {{'p', 0, 100, 100}, {'p', 1, 0, 100}, {'s', 1}},
         {"progress 100", "exam:exam progress", "progress 50", "exam:exam progress", "progress 100",
          "exam:exam progress"}},
        {"one done, other halfway",
         {{'p', 0, 50, 100}, {'p', 1, 0, 100}, {'s', 1}},
         {"progress 50", "exam:exam progress", "progress 25", "exam:exam progress", "progress 75",
          "exam:exam progress"}},
        {"failure before any progress", {{'f', 0}}, {"failed", "exam:exam failed"}},
        // The last running item ended: the failure is the outcome again, no progress figure.
        {"40 then a failure, then success of the other",
         {{'p', 0, 40, 100}, {'p', 1, 0, 100}, {'f', 1}, {'s', 0}},
         {"progress 40", "exam:exam progress", "progress 20", "exam:exam progress", "progress 40",
          "exam:exam progress", "failed", "exam:exam failed", "failed", "exam:exam failed"}},
        {"a failure, progress of the other, then its success",
         {{'p', 0, 0, 100}, {'p', 1, 0, 100}, {'f', 1}, {'p', 0, 50, 100}, {'s', 0}},
         {"failed", "exam:exam failed", "progress 50", "exam:exam progress", "failed",
          "exam:exam failed"}},
        {"a failure stands again only once no item runs",
         {{'p', 0, 0, 100}, {'p', 1, 0, 100}, {'p', 2, 0, 100}, {'f', 0}, {'s', 1}, {'s', 2}},
         {"failed", "exam:exam failed", "failed", "exam:exam failed"}},
        {"two failures, then the last success",
         {{'p', 0, 0, 100}, {'p', 1, 0, 100}, {'p', 2, 0, 100}, {'f', 0}, {'f', 2}, {'s', 1}},
         {"failed", "exam:exam failed", "failed", "exam:exam failed", "failed",
          "exam:exam failed"}},
        {"retry after failure completes",
         {{'p', 0, 10, 10}, {'f', 0}, {'p', 0, 10, 10}, {'s', 0}},
         {"progress 100", "exam:exam progress", "failed", "exam:exam failed", "progress 100",
          "exam:exam progress", "succeeded", "exam:exam succeeded"}},
        // An upload that succeeded is forgotten, so the list does not grow all day.
        {"a success after the upload ended is not known",
         {{'p', 0, 5, 5}, {'s', 0}, {'s', 0}},
         {"progress 100", "exam:exam progress", "succeeded", "exam:exam succeeded"}},
        {"a removed upload is forgotten",
         {{'p', 0, 40, 100}, {'p', 1, 0, 100}, {'r', 0}, {'s', 1}, {'p', 0, 50, 100}},
         {"progress 40", "exam:exam progress", "progress 20", "exam:exam progress", "progress 50",
          "exam:exam progress"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder per case, so no upload state or queued signal passes from one case to
        // the next.
        Recorder recorder;
        recorder.run(c.ops, recorder.exam);
        EXPECT_EQ(recorder.settle(), c.expected);
    }
}

// An export whose first item fails while the other is still written: both lists end at
// failed, as the application wires them, not at "in progress".
TEST(Accumulator, AnExportWithAFailedItemEndsFailedInBothLists) {
    QObject anchor;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&anchor);
    Accumulator accumulator(queue);
    // Declared before the models that take it by reference, as is `user` below, and so destroyed
    // after them.
    const PropertyQt<QString> patientDir(SignalRef{}, QStringLiteral("/a"));
    UploadModel transfers(patientDir);
    const PropertyQt<cloud::UserPtr> user(SignalRef{}, std::make_shared<cloud::UserInfo>());
    CompletedModel completed([] { return true; }, [](const ConfirmMessage&) { return true; }, user,
                             [](const cloud::MaybeID&) { return QVariant(); }, 864000);
    // Both lists hang on the same accumulator: the transfer list gets the signals with the
    // upload's id, the completed list those with the exam's id.
    QObject::connect(&accumulator, &Accumulator::uploadProgress, &transfers,
                     &UploadModel::progress);
    QObject::connect(&accumulator, &Accumulator::uploadSucceeded, &transfers,
                     &UploadModel::succeeded);
    QObject::connect(&accumulator, &Accumulator::uploadFailed, &transfers, &UploadModel::failed);
    QObject::connect(&accumulator, &Accumulator::completedProgress, &completed,
                     &CompletedModel::mediaProgress);
    QObject::connect(&accumulator, &Accumulator::completedSucceeded, &completed,
                     &CompletedModel::mediaSucceeded);
    QObject::connect(&accumulator, &Accumulator::completedFailed, &completed,
                     &CompletedModel::mediaFailed);

    auto exam = std::make_shared<exam::Exam>();
    // The reports below carry this id, and the completed signals pass it on to the completed list.
    exam->id = QUuid::createUuid();
    exam->sessions.emplace_back();
    exam->sessions.back().id = QUuid::createUuid();
    exam->sessions.back().start = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    // Both lists get their row before the first report, and it is their only one, so the checks at
    // the end read row 0.
    completed.replaceExams({exam});
    const QUuid upload = QUuid::createUuid();
    transfers.addExportItem(upload, exam, process::ExportFormat{});

    const QUuid loaded = QUuid::createUuid();
    const QUuid unloadable = QUuid::createUuid();
    // Both items start at 0 of 100, which makes them known as running. Without that, the failure
    // would leave no item running and the export would already be over.
    accumulator.itemProgress(upload, exam->id, loaded, 0, 100);
    accumulator.itemProgress(upload, exam->id, unloadable, 0, 100);
    accumulator.itemFailed(upload, exam->id, unloadable);
    // The order matters here: progress after the failure emits a figure of 50, which follows
    // "failed" into both lists. The success then leaves nothing running, so the failure has to be
    // emitted once more to be their last state.
    accumulator.itemProgress(upload, exam->id, loaded, 50, 100);
    accumulator.itemSucceeded(upload, exam->id, loaded);
    // Posted last, a failure of another upload marks the end of what came before it.
    const QUuid fence = QUuid::createUuid();
    bool fenced = false;
    // Connected after the completed list, and Qt calls slots in the order of connection, so the
    // list has handled the signal by the time the flag is set.
    QObject::connect(&accumulator, &Accumulator::completedFailed,
                     [&](QUuid id) { fenced = fenced || id == fence; });
    accumulator.itemFailed(fence, fence, fence);
    // Stops the test if the fence does not arrive, since the checks below would then read rows
    // that the reports have not reached.
    ASSERT_TRUE(test::processUntil([&] { return fenced; }));

    EXPECT_EQ(transfers.index(0, 0).data(static_cast<int>(UploadRoles::status)).toInt(),
              static_cast<int>(Status::failed));
    // The fence's id has no row in the list, so this one failure is the export's own.
    EXPECT_EQ(transfers.property("failedUploadCount").toInt(), 1);
    EXPECT_EQ(transfers.property("inProgressUploadCount").toInt(), 0);
    EXPECT_EQ(
        completed.index(0, 0).data(static_cast<int>(CompletedRoles::mediaExportStatus)).toInt(),
        static_cast<int>(Status::failed));
}

// State is kept per pair of upload and exam. The first exam stands at 100 of 100 and succeeds
// although item 1 still runs under the other, which is at 0 and so emits nothing. If the two were
// summed, the figure would drop to 50 and the success would be held back.
TEST(Accumulator, OneUploadWithTwoExamsIsTwoUploads) {
    Recorder recorder;
    const QUuid otherExam = QUuid::createUuid();
    recorder.run({{'p', 0, 100, 100}}, recorder.exam);
    recorder.run({{'p', 1, 0, 100}}, otherExam);
    recorder.run({{'s', 0}}, recorder.exam);
    EXPECT_EQ(recorder.settle(),
              (Events{"progress 100", "exam:exam progress", "succeeded", "exam:exam succeeded"}));
}

// The inner scope ends the accumulator before the event loop has run, while the queue and its
// anchor live on, so what was posted is still handled afterwards with its sender gone.
TEST(Accumulator, DestroyedWithReportsInFlightEmitsNothingLater) {
    QObject anchor;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&anchor);
    int emitted = 0;
    {
        Accumulator accumulator(queue);
        QObject::connect(&accumulator, &Accumulator::uploadProgress, [&] { ++emitted; });
        // Progress climbs to 1000 of 1000, so these reports would emit many figures if they were
        // delivered.
        for (int i = 0; i < 1000; ++i) {
            accumulator.itemProgress(QUuid(), QUuid(), QUuid(), i + 1, 1000);
        }
    }
    test::drainEvents();
    // Zero also shows that nothing was emitted directly from within itemProgress().
    EXPECT_EQ(emitted, 0);
}

} // namespace
} // namespace qov::upload
