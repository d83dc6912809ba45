/*
 * Packs the client logs into a zip, submits it and removes it, either on request or from a timer
 * that checks whether today's automatic upload is still due. Each upload runs as a chain: packing
 * calls back into a step that gathers the version details and submits, and the submission calls
 * back into the step that settles the outcome. One flag covers the whole chain, so a second
 * request made meanwhile is ignored. The date of the last automatic success is kept in an ini file
 * and so outlasts a restart.
 */
#include "gui/cloud/transfer/UploadLogs.h"

#include "core/enums/Names.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/util/BootImages.h"
#include "core/util/Version.h"

#include <QFile>
#include <QSysInfo>
#include <QTimerEvent>

namespace qov::cloud {

namespace {
const QString lastAutoKey = QStringLiteral("last_auto");
const QString notAvailable = QStringLiteral("N/A");
} // namespace

// The directory is created inside the initialiser of `settings_`, before the ini path in it is
// used; this needs `logsDirectory_` declared ahead of `settings_`. The properties' present values
// are copied here, and the connections below deliver later changes.
UploadLogs::UploadLogs(PropertyQt<QString>& probeSerial, PropertyQt<QString>& hardwareVersion,
                       PropertyQt<bool>& online, PropertyQt<Qt::ApplicationState>& applicationState,
                       const QDir& logsDirectory, std::shared_ptr<FunctionQueue> queue,
                       SubmitLogs submit, PackLogs pack, QObject* parent,
                       EmbeddedVersion embeddedVersion, Timing timing)
    : QObject(parent), logsDirectory_(logsDirectory),
      settings_((logsDirectory_.mkpath(QStringLiteral(".")), logsDirectory_.filePath("logs.ini")),
                QSettings::IniFormat),
      queue_(std::move(queue)), submit_(std::move(submit)), pack_(std::move(pack)),
      embeddedVersion_(embeddedVersion ? std::move(embeddedVersion)
                                       : EmbeddedVersion(&version::embeddedVersion)),
      timing_(std::move(timing)), probeSerial_(probeSerial.get()),
      hardwareVersion_(hardwareVersion.get()), online_(online.get()),
      applicationState_(applicationState.get()) {
    // Slots are named by strings the compiler does not check, so renaming a slot or changing its
    // argument type must be repeated here.
    probeSerial.connectByName(this, "setProbeSerial", {"QString"});
    hardwareVersion.connectByName(this, "setHardwareVersion", {"QString"});
    online.connectByName(this, "setOnline", {"bool"});
    applicationState.connectByName(this, "applicationStateChanged", {"Qt::ApplicationState"});
    // With no stored date this is an invalid QDate, which equals no real day, so the first check
    // that finds the application active and online uploads.
    lastAutoUpload_ = settings_.value(lastAutoKey).toDate();
    restartTimer(timing_.retryMs);
}

void UploadLogs::manualUpload() {
    uploadClientLogs(true);
}
void UploadLogs::setProbeSerial(QString probeSerial) {
    probeSerial_ = std::move(probeSerial);
}
void UploadLogs::setHardwareVersion(QString hardwareVersion) {
    hardwareVersion_ = std::move(hardwareVersion);
}
// Only stored: coming online starts no upload by itself, the next timer check reads the value.
void UploadLogs::setOnline(bool online) {
    online_ = online;
}
void UploadLogs::applicationStateChanged(Qt::ApplicationState state) {
    applicationState_ = state;
}

void UploadLogs::restartTimer(int ms) {
    if (timerId_ != 0) {
        killTimer(timerId_);
    }
    // Sub-second intervals only come from tests; the real ones need no precision.
    timerId_ = startTimer(ms, ms >= 1000 ? Qt::VeryCoarseTimer : Qt::PreciseTimer);
    interval_ = ms;
}

void UploadLogs::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_ || timerId_ == 0) {
        return;
    }
    // Qt timers repeat, so the timer is killed to make each check a single shot; every path below
    // must lead to a new start.
    killTimer(timerId_);
    timerId_ = 0;
    // With the default hourly interval, an upload finished at 23:30 is followed by a check at
    // about 00:30, which sees a new date and uploads again.
    if (timing_.today() == lastAutoUpload_) {
        restartTimer(timing_.dailyMs);
    } else if (applicationState_ == Qt::ApplicationActive && online_) {
        // Only a manual upload can be running here, since an automatic one leaves the timer
        // stopped until it ends.
        if (uploading_) {
            restartTimer(timing_.retryMs);
        } else {
            // No restart here: `submitted` starts the timer again, after success and failure
            // alike.
            uploadClientLogs(false);
        }
    } else {
        restartTimer(timing_.retryMs);
    }
}

void UploadLogs::setUploading(bool uploading) {
    if (uploading_ != uploading) {
        uploading_ = uploading;
        emit uploadingChanged(uploading);
    }
}

void UploadLogs::uploadClientLogs(bool manual) {
    // The zip has one fixed name, so two overlapping uploads would write and remove the same file.
    if (uploading_) {
        return;
    }
    setUploading(true);
    const bool serialKnown = !probeSerial_.isEmpty();
    const QString serial = probeSerial_;
    const QString hardware = hardwareVersion_;
    const QString zipPath = logsDirectory_.absoluteFilePath(QStringLiteral("logs_package.zip"));
    const std::weak_ptr<const FunctionQueue> queue = queue_;

    const auto submitted = WeakFunctionPost(
        queue, this, [manual, zipPath](UploadLogs* self, const boost::optional<Error>& error) {
            if (error) {
                const auto name = enums::tryToString(error->type);
                QOV_LOG(error) << "Unable to submit logs: "
                               << (name ? std::string(*name)
                                        : std::to_string(static_cast<int>(error->type)))
                               << ": " << error->message.toStdString();
            }
            self->submitted(manual, zipPath, error);
        });
    const auto packed = WeakFunctionPost(
        queue, this, [serialKnown, serial, hardware, zipPath, submitted](UploadLogs* self) {
            // Stays "N/A" without a probe serial or a recognised hardware version; a failed read
            // gives "?" and the logs are still submitted.
            QString firmware = notAvailable;
            if (serialKnown && self->embeddedVersion_) {
                if (const auto arch = version::archOfVersion(hardware)) {
                    try {
                        firmware = self->embeddedVersion_(*arch);
                    } catch (const std::exception& e) {
                        QOV_LOG(warn)
                            << "Cannot read the embedded boot image version: " << e.what();
                        firmware = QStringLiteral("?");
                    }
                }
            }
            self->submit_(serialKnown ? serial : notAvailable, firmware,
                          QString::fromUtf8(version::fullVersion()),
                          QSysInfo::productType() + QStringLiteral(" Device"),
                          QSysInfo::prettyProductName(),
                          QStringLiteral("Description of client logs"), zipPath,
                          [submitted](const boost::optional<Error>& error) { submitted(error); });
        });
    pack_(zipPath, [packed] { packed(); });
}

void UploadLogs::submitted(bool manual, const QString& zipPath,
                           const boost::optional<Error>& error) {
    // Removed on failure too, as a retry packs the logs afresh.
    QFile::remove(zipPath);
    if (error) {
        if (manual) {
            emit notify(NotificationType::info,
                        tr("Unable to submit the logs. Check your internet connection."));
        } else {
            restartTimer(timing_.retryMs);
        }
    } else {
        if (manual) {
            emit notify(NotificationType::info, tr("Logs successfully submitted"));
        } else {
            // Set only by automatic uploads, so a manual one does not use up the day's automatic
            // turn. The day is that of completion: begun at 23:59 and finished at 00:01, it counts
            // for the new day.
            lastAutoUpload_ = timing_.today();
            settings_.setValue(lastAutoKey, lastAutoUpload_);
            settings_.sync();
            // The next checks see today's date and keep the daily cadence.
            restartTimer(timing_.dailyMs);
        }
        emit eraseLogs();
    }
    // Cleared last, so a slot called directly by the signals above still finds the upload running,
    // and a `manualUpload` from there does nothing.
    setUploading(false);
}

} // namespace qov::cloud

#include "moc_UploadLogs.cpp"
