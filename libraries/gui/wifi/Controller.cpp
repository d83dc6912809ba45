/*
 * Polls the host on a Qt timer and passes the SSID and network id to a callback when either
 * differs from the last pair seen. The constructor and each tick read through the same two
 * helpers, the id first, because the id can settle that there is no SSID to ask for.
 */
#include "gui/wifi/Controller.h"

#include "core/log/Log.h"

#include <QObject>
#include <QTimerEvent>

#include <utility>

namespace qov::wifi {

namespace {

constexpr int firstVersionWithIds = 21;

class PollingController : public QObject, public Controller {
public:
    PollingController(std::shared_ptr<system::Host> host, Report report,
                      std::chrono::milliseconds period)
        : host_(std::move(host)), report_(std::move(report)) {
        id_ = currentNetworkID(*host_);
        ssid_ = getCurrentNetwork(*host_, id_);
        timer_ = startTimer(period, Qt::CoarseTimer);
        // The callback runs before the caller holds the returned pointer, so it must not rely on
        // the controller yet.
        report_(ssid_, static_cast<long>(id_), true);
    }

    void setPollingPeriod(unsigned milliseconds) override {
        killTimer(timer_);
        timer_ = startTimer(static_cast<int>(milliseconds), Qt::CoarseTimer);
    }

protected:
    void timerEvent(QTimerEvent* event) override {
        QObject::timerEvent(event);
        if (event->timerId() != timer_) {
            return;
        }
        const std::int64_t id = currentNetworkID(*host_);
        const QString ssid = getCurrentNetwork(*host_, id);
        if (ssid != ssid_ || id != id_) {
            ssid_ = ssid;
            id_ = id;
            report_(ssid_, static_cast<long>(id_), true);
        }
    }

private:
    std::shared_ptr<system::Host> host_;
    Report report_;
    QString ssid_;
    std::int64_t id_ = 0;
    int timer_ = 0;
};

} // namespace

std::unique_ptr<Controller> makePollingController(std::shared_ptr<system::Host> host, Report report,
                                                  std::chrono::milliseconds period) {
    return std::make_unique<PollingController>(std::move(host), std::move(report), period);
}

std::int64_t currentNetworkID(system::Host& host) {
    return host.sdkVersion() >= firstVersionWithIds ? host.currentNetworkID() : 0;
}

QString getCurrentNetwork(system::Host& host, std::int64_t networkID) {
    // Below version 21 the id is 0 on every network, so there a zero does not mean "none" and the
    // SSID is still asked for.
    if (networkID == 0 && host.sdkVersion() >= firstVersionWithIds) {
        return {};
    }
    const boost::optional<QString> answer = host.currentSSID();
    if (!answer) {
        QOV_LOG(error) << "Unable to get SSID";
        return {};
    }
    QString ssid = *answer;
    // Both ends must be quotes: "Lab" in quotes has 5 characters and mid(1, 3) leaves Lab, while a
    // name with a quote at one end keeps it.
    if (ssid.size() >= 3 && ssid.startsWith('"') && ssid.endsWith('"')) {
        ssid = ssid.mid(1, ssid.size() - 2);
    }
    if (ssid == "<unknown ssid>" || ssid == "0x") {
        return {};
    }
    return ssid;
}

} // namespace qov::wifi
