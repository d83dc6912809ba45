#pragma once

// Turns a time to ask into a prompt for the user interface, sends what the user entered,
// reports the outcome, switches further prompts off and invites a happy user to review
// the application.

#include "core/enums/types/NotificationEnums.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/link/CloudError.h"
#include "gui/listmodel/ConfirmMessage.h"

#include <boost/optional/optional.hpp>

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace qov::user {

class FeedbackModel;

class Feedback : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant model READ model CONSTANT)

public:
    using Confirm = std::function<bool(const ConfirmMessage&)>;
    using SendCompletion = std::function<void(const boost::optional<cloud::Error>&)>;
    /// Sends the record; may complete on any thread, once.
    using Send = std::function<void(const QJsonObject&, SendCompletion)>;

    /// Both functions must be callable. The prompt follows `promptDelayMs` after the time
    /// to ask has come.
    Feedback(const std::shared_ptr<FunctionQueue>& queue, Confirm confirm, Send send,
             const PropertyQt<bool>& timeToAsk, QObject* parent = nullptr,
             int promptDelayMs = 1000);
    ~Feedback() override;

    /// The model, a FeedbackModel, as a QObject pointer.
    QVariant model() const;

signals:
    void feedbackRequestedByApp();
    void feedbackRequestedByUser();
    void suppressedChanged(bool suppressed);
    void submitSuccess();
    void submitError();
    void notify(NotificationType type, QString message);

public slots:
    void submit();
    void askAgainLater();
    void neverAskAgain();
    void onTimeToAskChanged(bool timeToAsk);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::user
