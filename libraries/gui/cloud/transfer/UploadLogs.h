#pragma once

// Sends the client logs as one package: automatically at most once a day while the
// application is active and online, and on the user's request.

#include "core/enums/types/NotificationEnums.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "core/util/Architecture.h"
#include "gui/cloud/link/CloudReply.h"

#include <QDate>
#include <QDir>
#include <QObject>
#include <QSettings>
#include <QString>

#include <functional>
#include <memory>

namespace qov::cloud {

/// The check intervals of the log upload and today's date; tests shorten and fix them.
struct UploadLogsTiming {
    int retryMs = 2 * 60 * 1000;
    int dailyMs = 60 * 60 * 1000;
    std::function<QDate()> today = [] { return QDate::currentDate(); };
};

class UploadLogs : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool uploading READ uploading NOTIFY uploadingChanged)

public:
    using PackLogs = std::function<void(const QString& zipPath, std::function<void()> done)>;
    using SubmitLogs =
        std::function<void(const QString& serial, const QString& firmware,
                           const QString& appVersion, const QString& device, const QString& os,
                           const QString& description, const QString& zipPath, Callback callback)>;
    /// The version of the embedded scanner boot image of an architecture (by default the
    /// packaged boot images' own).
    using EmbeddedVersion = std::function<QString(version::ArchType)>;

    using Timing = UploadLogsTiming;

    UploadLogs(PropertyQt<QString>& probeSerial, PropertyQt<QString>& hardwareVersion,
               PropertyQt<bool>& online, PropertyQt<Qt::ApplicationState>& applicationState,
               const QDir& logsDirectory, std::shared_ptr<FunctionQueue> queue, SubmitLogs submit,
               PackLogs pack, QObject* parent = nullptr, EmbeddedVersion embeddedVersion = {},
               Timing timing = Timing());

    bool uploading() const { return uploading_; }
    /// The interval of the running check timer; 0 when none runs.
    int checkIntervalMs() const { return timerId_ != 0 ? interval_ : 0; }

signals:
    void uploadingChanged(bool uploading);
    void eraseLogs();
    void notify(qov::NotificationType type, QString message);

public slots:
    void manualUpload();
    void setProbeSerial(QString probeSerial);
    void setHardwareVersion(QString hardwareVersion);
    void setOnline(bool online);
    void applicationStateChanged(Qt::ApplicationState state);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void uploadClientLogs(bool manual);
    void restartTimer(int ms);
    void submitted(bool manual, const QString& zipPath, const boost::optional<Error>& error);
    void setUploading(bool uploading);

    QDir logsDirectory_;
    QSettings settings_;
    QDate lastAutoUpload_;
    std::shared_ptr<FunctionQueue> queue_;
    SubmitLogs submit_;
    PackLogs pack_;
    EmbeddedVersion embeddedVersion_;
    Timing timing_;
    bool uploading_ = false;
    QString probeSerial_;
    QString hardwareVersion_;
    int timerId_ = 0;
    int interval_ = 0;
    bool online_ = false;
    Qt::ApplicationState applicationState_ = Qt::ApplicationSuspended;
};

} // namespace qov::cloud
