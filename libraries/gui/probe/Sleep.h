#pragma once

#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/wire/Events.h"

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

namespace qov::probe {

/// Turns the scanner's announcement that it will power down into a text counting down the
/// seconds, and once the moment has passed into a one-off notice that it powered off.
class Sleep : public QObject {
    Q_OBJECT

public:
    /// The local date and time.
    using Clock = std::function<QDateTime()>;

    /// Tests pass their own clock and a shorter tick; the count is read from the clock.
    explicit Sleep(QObject* parent = nullptr, Clock clock = &QDateTime::currentDateTime,
                   std::chrono::milliseconds tick = std::chrono::seconds(1));

    const QString& bannerMessage() const { return bannerMessage_; }
    const QString& notificationMessage() const { return notificationMessage_; }
    bool isCounting() const { return timerId_ != 0; }

signals:
    void notify(NotificationType type, QString message);
    void bannerMessageChanged(QString bannerMessage);
    void notificationMessageChanged(QString notificationMessage);
    void stopProbeSleep();
    void probeHasShutdown();

public slots:
    /// A negative number of seconds is dropped and logged.
    void probeWillSleep(qov::ShutdownInfo info, QDateTime received);
    void onProbeConnected(bool probeConnected);
    void cancelSleep();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void update();
    void poweredOff(driver::ShutdownType type);

    Clock clock_;
    std::chrono::milliseconds tick_;
    QString bannerMessage_;
    QString notificationMessage_;
    driver::ShutdownType reason_ = driver::ShutdownType::noConnection;
    bool probeConnected_ = false;
    QDateTime deadline_;
    int timerId_ = 0;
};

} // namespace qov::probe

Q_DECLARE_METATYPE(qov::ShutdownInfo)
