#pragma once

#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>

namespace qov {
class Core;
}

namespace qov::probe {

/// Hands the user's multicast (stream) address to the scanner whenever it changes, and
/// publishes whether the scanner's settings are applied, which follows the probe-ready input.
class ApplySettings : public QObject {
    Q_OBJECT

public:
    /// Sends a non-empty address at once. Throws std::runtime_error when an input's change
    /// signal cannot reach its slot.
    ApplySettings(Core& core, const PropertyQt<QString>& multicastAddress,
                  const PropertyQt<bool>& probeReady, QObject* parent = nullptr);

    bool isSettingsApplied() const { return settingsApplied_.get(); }
    const PropertyQt<bool>& settingsApplied() const { return settingsApplied_; }

signals:
    void settingsAppliedChanged(bool settingsApplied);

public slots:
    void setMulticastAddress(QString multicastAddress);
    void setProbeReady(bool probeReady);

private:
    void apply();

    Core& core_;
    QString multicastAddress_;
    bool probeReady_;
    PropertyQt<bool> settingsApplied_;
};

} // namespace qov::probe
