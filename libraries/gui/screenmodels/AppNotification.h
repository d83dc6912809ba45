#pragma once

// Transient notifications: short messages that come and go, and notifications that belong
// to an object and carry one button. One at a time is shown (the `active` one); a change of
// the shown one passes through one timer tick in which none is, so that the interface can
// animate.

#include "core/enums/types/NotificationEnums.h"
#include "gui/listmodel/Vector.h"

#include <QDateTime>
#include <QPointer>
#include <QString>

#include <functional>

namespace qov::model {

struct NotificationMessage {
    QDateTime created; ///< made, or last shown again
    QString message;
    QString btnText;
    /// The owner, not owned; null for a plain timed notification.
    QPointer<QObject> sender;
    /// Whether the notification was made with a sender: it keeps that kind (it never expires)
    /// after the sender is gone, but is then hidden and its button ignored.
    bool hasSender = false;
    int methodIndex = 0;
    bool visible = false;
    bool active = false;
    NotificationType type = NotificationType::info;
};

/// Declares `NotificationType` to Qt under the name the notify signals use; once.
void registerNotificationType();

enum class NotificationRoles : int { message = 257, active, btnText, type };

class AppNotification : public Vector<NotificationMessage, NotificationRoles> {
    Q_OBJECT
    Q_PROPERTY(int transitionDuration READ transitionDuration CONSTANT)

public:
    using Clock = std::function<QDateTime()>;

    static constexpr int tickMs = 250;

    /// `clock` gives the current time; by default the system's.
    explicit AppNotification(QObject* parent = nullptr, Clock clock = {});
    ~AppNotification() override;

    /// Appends a notification that belongs to `sender`, hidden while `message` is empty.
    void registerNotification(QObject* sender, int methodIndex, NotificationType type,
                              QString message);
    /// Shows or re-texts the notification of the pair; an empty message hides it and keeps
    /// its text.
    void updateNotification(QObject* sender, int methodIndex, QString message);
    void setButtonText(QObject* sender, int methodIndex, QString btnText);
    /// Hides the notification when its sender is destroyed.
    void watchSender(QObject* sender, int methodIndex);

    int transitionDuration() const noexcept { return tickMs; }
    /// The running timer's id, -1 when none runs.
    int timerId() const noexcept { return timerId_; }

    QHash<int, QByteArray> roleNames() const override;

signals:
    void buttonClicked(QObject* sender, int methodIndex);

public slots:
    /// The first notification with this caption whose sender still exists reports its press.
    void doButtonClick(QString btnText);
    void newNotification(NotificationType type, QString message);

protected:
    void timerEvent(QTimerEvent* event) override;
    QVariant roleData(const NotificationMessage& item, NotificationRoles role) const override;

private:
    NotificationMessage* find(QObject* sender, int methodIndex);
    void ensureTimer();
    bool tick();

    Clock clock_;
    int timerId_ = -1;
};

} // namespace qov::model
