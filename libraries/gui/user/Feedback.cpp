/*
 * Carries feedback from the prompt to the outcome. A time-to-ask flag that turns true leads, after
 * a delay, to a prompt signal; submit() then takes a snapshot of the model and hands it to the
 * injected send function. The completion goes through the function queue, emits the outcome
 * signals and, after a success with a high enough rating, asks for a review. The suppression flag
 * is only announced by signal, not stored here.
 */
#include "gui/user/Feedback.h"

#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/system/Device.h"
#include "gui/user/FeedbackModel.h"
#include "gui/user/FeedbackSummary.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMetaType>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace qov::user {

namespace {

/// A rating from which the user is invited to review the application (4 of 5 stars).
constexpr double reviewRating = 0.8;

} // namespace

// `model` is a plain pointer because the Feedback object owns the model as its Qt parent.
struct Feedback::Impl {
    std::shared_ptr<FunctionQueue> queue;
    Confirm confirm;
    Send send;
    int promptDelayMs;
    FeedbackModel* model = nullptr;
};

Feedback::Feedback(const std::shared_ptr<FunctionQueue>& queue, Confirm confirm, Send send,
                   const PropertyQt<bool>& timeToAsk, QObject* parent, int promptDelayMs)
    : QObject(parent), impl_(std::make_unique<Impl>(
                           Impl{queue, std::move(confirm), std::move(send), promptDelayMs})) {
    // Under the name `notify` spells, for queued connections; the same name other areas use.
    static const int notificationType = qRegisterMetaType<NotificationType>("NotificationType");
    (void)notificationType;
    impl_->model = new FeedbackModel(this);
    // The slot is looked up by name, so renaming it means changing this string too.
    timeToAsk.connectByName(this, "onTimeToAskChanged", {"bool"});
}

// Defined here, where Impl is complete, because unique_ptr needs that to delete it.
Feedback::~Feedback() = default;

QVariant Feedback::model() const {
    static const int registered = qRegisterMetaType<FeedbackModel*>("qov::user::FeedbackModel*");
    (void)registered;
    return QVariant::fromValue(impl_->model);
}

void Feedback::onTimeToAskChanged(bool timeToAsk) {
    if (!timeToAsk) {
        return;
    }
    // The timer has no receiver object, so it still fires after this Feedback is destroyed; the
    // QPointer is null by then and the prompt is dropped.
    QTimer::singleShot(impl_->promptDelayMs, Qt::PreciseTimer, [self = QPointer<Feedback>(this)] {
        if (self) {
            emit self->feedbackRequestedByApp();
        }
    });
}

void Feedback::askAgainLater() {
    emit suppressedChanged(false);
}

void Feedback::neverAskAgain() {
    emit suppressedChanged(true);
}

void Feedback::submit() {
    // The completion shares this snapshot, so the review question depends on the rating that was
    // sent, even if the model is edited meanwhile.
    auto summary = std::make_shared<const FeedbackSummary>(summarize(*impl_->model));
    const QJsonObject record = toJson(*summary);
    const WeakFunctionPost<Feedback,
                           std::function<void(Feedback*, const boost::optional<cloud::Error>&)>>
        completion(
            impl_->queue, this,
            [summary](Feedback* self, const boost::optional<cloud::Error>& error) {
                // A failure returns before suppressedChanged, so it does not switch further
                // prompts off.
                if (error) {
                    QOV_LOG(error) << "Failed to submit feedback: "
                                   << cloud::errorString(*error).toStdString();
                    emit self->notify(
                        NotificationType::error,
                        tr("Unable to submit feedback. Check your internet connection."));
                    emit self->submitError();
                    return;
                }
                emit self->notify(NotificationType::info, tr("Thank you for your feedback"));
                emit self->submitSuccess();
                emit self->suppressedChanged(true);
                // 3 stars give 0.6 and stay below the limit; 4 give exactly 0.8 and pass.
                if (summary->rating && *summary->rating >= reviewRating) {
                    const ConfirmMessage question{
                        QCoreApplication::translate("experience rating", "Enjoying Quorvel?"),
                        QCoreApplication::translate("experience rating",
                                                    "Would you give us an online review?"),
                        QCoreApplication::translate("experience rating", "Review"), QString()};
                    if (self->impl_->confirm(question)) {
                        QDesktopServices::openUrl(system::appStoreUrl());
                    }
                }
            });
    impl_->send(record, completion);
}

} // namespace qov::user

#include "moc_Feedback.cpp"
