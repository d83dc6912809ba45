#pragma once

// Switches pulsed-wave Doppler between duplex imaging and alternating B and Doppler images:
// duplex while the Doppler line and the B frame fit in one pulse period, otherwise B images
// while the gate is adjusted and for one second after, then Doppler alone. The mode is
// published as the parameter "pwMode".

#include "core/enums/types/SequenceEnums.h"
#include "core/prescan/Metrics.h"
#include "core/prescan/ROI.h"
#include "core/probe/Probe.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/ProbeWrapper.h"
#include "gui/parameter/Watchers.h"

#include <QObject>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QState;
class QStateMachine;

namespace qov {

struct UserControlsCalc;

class AutoDuplex : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        bool adjustingGate READ adjustingGate WRITE setAdjustingGate NOTIFY adjustingGateChanged)

public:
    explicit AutoDuplex(QObject* parent = nullptr);
    ~AutoDuplex() override;

    sequence::DuplexMode duplexMode() const noexcept { return mode; }
    bool adjustingGate() const noexcept { return adjustingGate_; }
    bool duplexPossible() const noexcept { return duplexPossible_; }
    bool bImageOnly() const noexcept { return bImageOnly_; }
    /// Whether the state of that name ("modeOff", "gatheringB", ...) is active.
    bool inState(const QString& name) const;

    // Parameter inputs; the watchers call them, so may a test.
    void setPwModeActive(bool active);
    void setCfiActivated(bool activated);
    void setPwPrf(Quantity prf);
    void setBMetrics(const prescan::Metrics& metrics);
    void setPwMetrics(const prescan::Metrics& metrics);
    void setPwRoi(const prescan::ROI& roi);
    void setUserControls(const UserControlsCalc& controls);

    /// Receive-clock decimation: rounded half away from zero, saturated to 32 bits; 0 for
    /// NaN and for a non-positive quotient.
    static std::uint32_t decimation(double clockMHz, double samplingRateMHz);

signals:
    void gotBFrames();
    void pwModeActiveChanged(bool active);
    void freezeChanged(bool freeze);
    void duplexPossibleChanged(bool duplexPossible);
    void adjustingGateChanged(bool adjustingGate);
    void bImageOnlyChanged(bool bImageOnly);
    /// Raised by the application when the cine has been cleared.
    void cineCleared();

public slots:
    void newBColorInfo(const qov::ProbeWrapper& probe);
    void newImage(const qov::ImageWrapper& imageWrapper);
    void setFrozen(bool freeze);
    void setAdjustingGate(bool adjustingGate);
    void newParameters(const qov::CollectionWrapper& parameters);

private:
    void updateDuplexPossible();
    bool computeDuplexPossible() const;
    void setDuplexMode(sequence::DuplexMode next);
    void stopClock() { gathering = false; }
    void buildMachine();

    std::shared_ptr<const Probe> probe;
    parameter::Watchers watchers;
    std::function<void()> publishMode;
    sequence::DuplexMode mode = sequence::DuplexMode::duplex;
    boost::optional<prescan::Metrics> bMetrics;
    boost::optional<prescan::Metrics> pwMetrics;
    boost::optional<prescan::ROI> pwGate;
    boost::optional<double> pwPrf;       ///< kHz
    boost::optional<double> targetDepth; ///< cm
    bool gathering = false;
    std::uint64_t gatheringStart = 0;
    bool pwModeActive = false;
    bool cfiActivated = false;
    bool frozen = false;
    bool adjustingGate_ = false;
    bool bImageOnly_ = false;
    bool duplexPossible_ = false;
    QStateMachine* machine = nullptr;
    std::map<QString, QState*> states;
};

} // namespace qov
