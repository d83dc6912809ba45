#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>

#include <chrono>

namespace qov {

class Core;

/// Keeps the command link to the scanner busy with one ping a second, carrying the UTC
/// time, while the scanner's firmware matches the application. Failed pings are logged and
/// change nothing else.
class PingTCP : public QObject {
    Q_OBJECT

public:
    /// Throws std::runtime_error when the input's change signal cannot reach its slot.
    PingTCP(Core& core, const PropertyQt<bool>& firmwareMatches, QObject* parent = nullptr,
            std::chrono::milliseconds interval = std::chrono::seconds(1));

    bool isPinging() const { return timerId_ != -1; }

public slots:
    void setFirmwareMatches(bool firmwareMatches);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    Core& core_;
    bool firmwareMatches_;
    int timerId_ = -1;
    std::chrono::milliseconds interval_;
};

} // namespace qov
