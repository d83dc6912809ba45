#include "gui/user/Feedback.h"
#include "gui/user/FeedbackModel.h"
#include "gui/user/FeedbackNotification.h"

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"
#include "gui/system/Device.h"

#include <QDesktopServices>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the global
// namespace, where QString lives. Failed comparisons then print readable text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qov::user {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

/// The four observable inputs of the notification, as the settings and the application
/// hold them.
class Inputs : public QObject {
    Q_OBJECT
public:
    // The starting values, no exams and offline, do not satisfy the prompt rule, so a test has to
    // raise what it needs.
    PropertyQt<std::uint32_t> examCount{this, &Inputs::examCountChanged, 0u};
    PropertyQt<std::uint32_t> lastPrompt{this, &Inputs::lastPromptChanged, 0u};
    PropertyQt<bool> suppressed{this, &Inputs::suppressedChanged, false};
    PropertyQt<bool> online{this, &Inputs::onlineChanged, false};

signals:
    void examCountChanged(std::uint32_t count);
    void lastPromptChanged(std::uint32_t count);
    void suppressedChanged(bool suppressed);
    void onlineChanged(bool online);
};

/// Records the addresses handed to the system browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its name, so `open` must remain a slot with that spelling. Only
    // https addresses are diverted.
    UrlRecorder() { QDesktopServices::setUrlHandler("https", this, "open"); }
    // Qt keeps a pointer to the handler object, so it has to be withdrawn before this object goes.
    ~UrlRecorder() override { QDesktopServices::unsetUrlHandler("https"); }
    std::vector<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.push_back(url); }
};

// Drives the rule with a clock that moves only when a test adds to `now`, so the window's edges
// can be hit exactly.
class NotificationTest : public ::testing::Test {
protected:
    std::unique_ptr<FeedbackNotification> make() {
        auto notification = std::make_unique<FeedbackNotification>(
            inputs.examCount, inputs.lastPrompt, inputs.suppressed, inputs.online, nullptr,
            [this] { return now; });
        // Connecting after construction misses nothing, because the constructor does not evaluate
        // the rule.
        QObject::connect(notification.get(), &FeedbackNotification::timeToAskChanged,
                         [this](bool ask) { changes.push_back(ask); });
        return notification;
    }

    Inputs inputs;
    // 1000 s past the clock's epoch, so a last-change time still at its default lies far outside
    // the 30 s window.
    TimePoint now = TimePoint{} + 1000s;
    std::vector<bool> changes;
};

TEST_F(NotificationTest, TheRuleNeedsNewExamsARecentCountOnlineAndNoSuppression) {
    struct Case {
        std::uint32_t exams;
        std::uint32_t lastPrompt;
        bool online;
        bool suppressed;
        std::chrono::nanoseconds sinceCount;
        bool expected;
    };
    // 10 against 6 gives exactly the 4 new exams needed, and 10 against 7 only 3. The pair 5 and
    // 10 covers a last prompt ahead of the count, where an unsigned difference would wrap. The
    // last two rows show that the window is exclusive: one nanosecond under 30 s still asks, 30 s
    // does not.
    const std::vector<Case> cases{
        {10, 6, true, false, 5s, true},        {10, 7, true, false, 5s, false},
        {10, 10, true, false, 5s, false},      {5, 10, true, false, 5s, false},
        {10, 6, false, false, 5s, false},      {10, 6, true, true, 5s, false},
        {10, 6, true, false, 30s - 1ns, true}, {10, 6, true, false, 30s, false},
    };
    for (const Case& c : cases) {
        Inputs fresh;
        // These three are set before the notification exists, so its constructor reads them
        // directly and no update slot runs.
        fresh.lastPrompt.set(c.lastPrompt);
        fresh.online.set(c.online);
        fresh.suppressed.set(c.suppressed);
        FeedbackNotification notification(fresh.examCount, fresh.lastPrompt, fresh.suppressed,
                                          fresh.online, nullptr, [this] { return now; });
        // Set after construction, so that the change signal reaches updateExamCount() and stamps
        // the time that `sinceCount` is measured from.
        fresh.examCount.set(c.exams);
        now += c.sinceCount;
        // The slot is called directly with the value already held, so only the clock differs from
        // the previous evaluation.
        notification.updateIsOnline(c.online); // any input update evaluates again
        EXPECT_EQ(notification.timeToAsk.get(), c.expected)
            << c.exams << "/" << c.lastPrompt << " after " << c.sinceCount.count() << " ns";
    }
}

TEST_F(NotificationTest, ComingOnlineSoonAfterAnExamAsksAndLaterDoesNot) {
    const auto notification = make();
    inputs.lastPrompt.set(6);
    inputs.examCount.set(10);
    EXPECT_TRUE(changes.empty()); // offline

    // 10 s after the count, with 10 - 6 = 4 new exams, being online was the one condition left.
    now += 10s;
    inputs.online.set(true);
    EXPECT_EQ(changes, (std::vector<bool>{true}));
    inputs.online.set(false);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // The count's time was not refreshed by the online changes, so the window has closed and the
    // decision stays false.
    now += 21s; // 31 s after the count
    inputs.online.set(true);
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    inputs.suppressed.set(true); // unchanged decision: nothing emitted
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

TEST_F(NotificationTest, BeforeAnyCountNothingAsks) {
    // Set before make(), so the constructor copies the count without recording a change time.
    // Coming online then finds enough exams but no recent count.
    inputs.examCount.set(10);
    const auto notification = make();
    inputs.online.set(true);
    EXPECT_FALSE(notification->timeToAsk.get());
    EXPECT_TRUE(changes.empty());
}

class FeedbackTest : public ::testing::Test {
protected:
    std::unique_ptr<Feedback> make(int promptDelayMs = 1000) {
        auto feedback = std::make_unique<Feedback>(
            queue,
            [this](const ConfirmMessage& message) {
                questions.push_back(message);
                return accept;
            },
            [this](const QJsonObject& record, Feedback::SendCompletion completion) {
                // The completion is kept instead of called, which leaves the submission pending
                // until the test answers it.
                sent.push_back(record);
                completions.push_back(std::move(completion));
            },
            inputs.online, nullptr, promptDelayMs);
        Feedback* f = feedback.get();
        QObject::connect(f, &Feedback::feedbackRequestedByApp, [this] { events << "prompt"; });
        // A bool formats as a number here, hence "suppressed 1" and "suppressed 0" in the expected
        // lists.
        QObject::connect(f, &Feedback::suppressedChanged,
                         [this](bool s) { events << QString("suppressed %1").arg(s); });
        QObject::connect(f, &Feedback::submitSuccess, [this] { events << "success"; });
        QObject::connect(f, &Feedback::submitError, [this] { events << "error"; });
        QObject::connect(f, &Feedback::notify, [this](NotificationType type, const QString& text) {
            events << QString("notify %1 %2").arg(static_cast<int>(type)).arg(text);
        });
        return feedback;
    }

    // The variant holds a FeedbackModel pointer, which Qt converts to QObject*; the cast then
    // recovers the concrete type.
    static FeedbackModel& modelOf(const Feedback& feedback) {
        return *qobject_cast<FeedbackModel*>(feedback.model().value<QObject*>());
    }

    // Declared before `queue` because members are initialized in this order and create() receives
    // its address.
    QObject anchor;
    std::shared_ptr<FunctionQueue> queue{FunctionQueue::create(&anchor)};
    Inputs inputs; // its online flag stands for the time to ask
    bool accept = true;
    std::vector<ConfirmMessage> questions;
    std::vector<QJsonObject> sent;
    std::vector<Feedback::SendCompletion> completions;
    QStringList events;
};

TEST_F(FeedbackTest, TheTimeToAskPromptsAfterItsDelay) {
    const auto feedback = make();
    inputs.online.set(true);
    // The prompt must not come synchronously with the flag; it waits for the default 1000 ms.
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(test::processUntil([&] { return events.contains("prompt"); }));
    // Clearing the flag adds no second prompt.
    inputs.online.set(false);
    test::drainEvents();
    EXPECT_EQ(events, QStringList{"prompt"});
}

TEST_F(FeedbackTest, NoPromptOnceDestroyed) {
    auto feedback = make(20);
    bool later = false;
    inputs.online.set(true);
    feedback.reset();
    // 200 ms outlasts the 20 ms prompt delay, so the prompt's timer has run out, with its object
    // gone, before the events are checked.
    QTimer::singleShot(200, [&] { later = true; });
    ASSERT_TRUE(test::processUntil([&] { return later; }));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(FeedbackTest, SubmissionsSendWhatIsPresentAndInviteHighRatingsToReview) {
    struct Case {
        int rating;
        QString comment;
        bool accept;
        QByteArray json;
        bool asked;
    };
    // Ratings divided by 5 give 0.6, 0.8, 1 and 1.4; the last shows that values above the maximum
    // are passed on. Zero stars and an empty comment leave their keys out. QJsonObject keeps its
    // keys sorted, so the comment comes first, and the texts assume a system locale of en_US. The
    // 4-star row declines the review, so it is asked but opens nothing.
    const std::vector<Case> cases{
        {0, "", true, R"({"locale":"en_US"})", false},
        {3, "", true, R"({"locale":"en_US","rating":0.6})", false},
        {4, "good", false, R"({"comment":"good","locale":"en_US","rating":0.8})", true},
        {5, "", true, R"({"locale":"en_US","rating":1})", true},
        {7, "", true, R"({"locale":"en_US","rating":1.4})", true},
    };
    UrlRecorder browser;
    for (const Case& c : cases) {
        const auto feedback = make();
        modelOf(*feedback).setRating(c.rating);
        modelOf(*feedback).setComment(c.comment);
        accept = c.accept;
        questions.clear();
        events.clear();
        // The recorder outlives each round, so its list is emptied like the fixture's.
        browser.opened.clear();

        feedback->submit();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(QJsonDocument(sent.back()).toJson(QJsonDocument::Compact), c.json);
        // The send function may answer from any thread.
        std::thread([completion = completions.back()] { completion(boost::none); }).join();
        ASSERT_TRUE(test::processUntil([&] { return events.contains("suppressed 1"); }));
        EXPECT_EQ(events,
                  (QStringList{"notify 0 Thank you for your feedback", "success", "suppressed 1"}));
        ASSERT_EQ(questions.size(), c.asked ? 1u : 0u) << c.rating;
        if (c.asked) {
            EXPECT_EQ(questions[0].text, "Enjoying Quorvel?");
            EXPECT_EQ(questions[0].secondText, "Would you give us an online review?");
            EXPECT_EQ(questions[0].acceptText, "Review");
            EXPECT_EQ(questions[0].rejectText, "");
        }
        // The browser opens only when the question was both asked and accepted.
        const std::vector<QUrl> expected =
            c.asked && c.accept ? std::vector<QUrl>{system::appStoreUrl()} : std::vector<QUrl>{};
        EXPECT_EQ(browser.opened, expected) << c.rating;
        // The model is kept for another submission.
        EXPECT_EQ(modelOf(*feedback).rating(), c.rating);
        // Emptied so that the size check above holds again in the next round.
        sent.clear();
        completions.clear();
    }
}

// A queued connection copies the arguments by their registered types, so this covers the
// NotificationType registration in the Feedback constructor.
TEST_F(FeedbackTest, NotificationsReachAQueuedConnection) {
    const auto feedback = make();
    QObject receiver;
    QStringList queued;
    QObject::connect(
        feedback.get(), &Feedback::notify, &receiver,
        [&queued](NotificationType type, const QString& text) {
            queued << QString("%1 %2").arg(static_cast<int>(type)).arg(text);
        },
        Qt::QueuedConnection);
    feedback->submit();
    completions.back()(boost::none);
    ASSERT_TRUE(test::processUntil([&] { return events.contains("suppressed 1"); }));
    // The queued call arrives as an event of its own, possibly after the direct signals already
    // seen.
    test::drainEvents();
    EXPECT_EQ(queued, QStringList{"0 Thank you for your feedback"});
}

TEST_F(FeedbackTest, AFailureIsReportedAndKeepsTheSuppression) {
    test::LogRecords errors(log::Level::error);
    auto feedback = make();
    modelOf(*feedback).setRating(5);
    feedback->submit();
    completions.back()(cloud::Error{cloud::ErrorType::hostNotReachable, "offline"});
    ASSERT_TRUE(test::processUntil([&] { return events.contains("error"); }));
    // No "suppressed" entry follows, so a failed submission leaves prompting as it was. Even 5
    // stars bring no review question.
    EXPECT_EQ(events,
              (QStringList{"notify 2 Unable to submit feedback. Check your internet connection.",
                           "error"}));
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(errors.texts(),
              (std::vector<std::string>{"Failed to submit feedback: Host not reachable: offline"}));

    // A completion after the object is gone does nothing.
    feedback->submit();
    // Copied out of the fixture's list, so it can be called after the Feedback it was made for is
    // destroyed.
    auto completion = completions.back();
    feedback.reset();
    events.clear();
    completion(boost::none);
    test::drainEvents();
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(FeedbackTest, AskingLaterOrNeverOnlyAnnouncesTheFlag) {
    const auto feedback = make();
    modelOf(*feedback).setRating(2);
    feedback->askAgainLater();
    feedback->neverAskAgain();
    // Both slots emit directly, so no event processing is needed before comparing.
    EXPECT_EQ(events, (QStringList{"suppressed 0", "suppressed 1"}));
    EXPECT_EQ(modelOf(*feedback).rating(), 2);
    EXPECT_TRUE(sent.empty());
}

TEST(FeedbackModelTest, SignalsComeInOrderAndOnlyOnChange) {
    FeedbackModel model;
    QStringList events;
    QObject::connect(&model, &FeedbackModel::ratingChanged,
                     [&](int r) { events << QString("rating %1").arg(r); });
    QObject::connect(&model, &FeedbackModel::hasRatingChanged,
                     [&](bool b) { events << QString("hasRating %1").arg(b); });
    QObject::connect(&model, &FeedbackModel::commentChanged,
                     [&](const QString& c) { events << "comment " + c; });
    QObject::connect(&model, &FeedbackModel::hasCommentChanged,
                     [&](bool b) { events << QString("hasComment %1").arg(b); });

    // Repeating 2 emits nothing, and going on to 3 emits only the value, since a rating was
    // already present. The comment behaves alike.
    model.setRating(2);
    model.setRating(2);
    model.setRating(3);
    model.setComment("nice");
    model.setComment("nicer");
    EXPECT_EQ(events, (QStringList{"rating 2", "hasRating 1", "rating 3", "comment nice",
                                   "hasComment 1", "comment nicer"}));
    events.clear();

    // The rating is cleared before the comment. The entry "comment " ends in a space because the
    // new text is empty.
    model.clear();
    EXPECT_EQ(events, (QStringList{"rating 0", "hasRating 0", "comment ", "hasComment 0"}));
    events.clear();
    // Clearing an already empty model meets the setters' equality checks and emits nothing.
    model.clear();
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(model.maxRating(), 5);
}

} // namespace
} // namespace qov::user

#include "FeedbackTest.moc"
