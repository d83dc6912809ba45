#pragma once

// The scanning page's model: owns the user's freeze state (every change logged with its
// reason) and, with whether the page is in use, decides whether the scanner must image;
// holds the page's result lists and label models, relays the depth, gain and zoom shortcuts
// to a parameter object, and shows the heart rate the images carry.

#include "core/enums/types/ImageEnums.h"
#include "core/qt/PropertyQt.h"
#include "core/wire/Events.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/measure/calculation/LiveCalcs.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/records/EnumsQt.h"
#include "gui/scanning/MetaTypes.h"

#include <QObject>
#include <QUuid>
#include <QVariant>

#include <functional>
#include <vector>

namespace qov {

namespace measure {
class DrawnLabels;
class PinnedLabels;
class ResultsModel;
} // namespace measure

class ScanningModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool frozen READ frozen NOTIFY frozenChanged)
    Q_PROPERTY(bool activeUnfrozen READ activeUnfrozen NOTIFY activeUnfrozenChanged)
    Q_PROPERTY(double heartRate READ heartRate NOTIFY heartRateChanged)
    Q_PROPERTY(bool heartRateEnabled READ heartRateEnabled NOTIFY heartRateEnabledChanged)
    Q_PROPERTY(QVariant bColorResults READ bColorResultsVariant CONSTANT)
    Q_PROPERTY(QVariant spectrumResults READ spectrumResultsVariant CONSTANT)
    Q_PROPERTY(QVariant measureLabels READ measureLabelsVariant CONSTANT)
    Q_PROPERTY(QVariant pinnedLabels READ pinnedLabelsVariant CONSTANT)
    Q_PROPERTY(QVariant pinnedModel READ pinnedModelVariant CONSTANT)

public:
    /// `freezeImaging` is called with true when imaging must stop, false when it may run;
    /// once at the end of construction with false. Throws std::runtime_error when the
    /// freeze-on-capture property cannot reach its slot.
    ScanningModel(std::function<void(bool)> freezeImaging, const PropertyQt<bool>& freezeOnCapture,
                  const PropertyQt<bool>& spectrumIsM, QObject* parent = nullptr);
    ~ScanningModel() override;

    bool active() const { return active_; }
    void setActive(bool active);
    bool frozen() const { return frozen_; }
    bool activeUnfrozen() const { return activeUnfrozen_.get(); }
    double heartRate() const { return heartRate_; }
    bool heartRateEnabled() const { return heartRateEnabled_; }

    /// B/Color and spectrum have a list; vibro and unknown contexts give null (logged).
    measure::ResultsModel* resultsModel(ContextType type) const;
    void updateResults(ContextType type,
                       const std::vector<measure::ScreenMeasurement>& measurements,
                       const std::vector<measure::LiveCalcPtr>& calcs);

    measure::DrawnLabels* measureLabels() const { return measureLabels_; }
    measure::DrawnLabels* pinnedLabels() const { return pinnedLabels_; }
    measure::PinnedLabels* pinnedModel() const { return pinnedModel_; }

    Q_INVOKABLE void toggleFreeze();
    Q_INVOKABLE void unfreezeForModeChange();
    Q_INVOKABLE void freezeForMeasurement();
    /// Connects whichever of the shortcut slots the object has (incDepth, decDepth, incGain,
    /// decGain, toggleAutoGain, toggleZoom); std::logic_error when it has none.
    Q_INVOKABLE void newParamsListener(QObject* listener);

signals:
    void unfrozenByUser();
    void activeChanged(bool active);
    void frozenChanged(bool frozen);
    void activeUnfrozenChanged(bool activeUnfrozen);
    void measurementDeleted(QUuid id);
    void measurementsCleared(qov::ContextTypeQt::Enum type);
    void heartRateChanged(double heartRate);
    void heartRateEnabledChanged(bool heartRateEnabled);
    void clearTools();
    void clearImages();
    void clearInfo();
    void depthInc();
    void depthDec();
    void gainInc();
    void gainDec();
    void toggleAutoGain();
    void toggleZoom();
    void vibrate();

public slots:
    void onWorkflowChanged();
    void onExamEnded();
    void onProbeRunStop(qov::FreezeInfo info);
    void onMovieCaptured();
    void onHaptic();
    void newImage(qov::ImageWrapper imageWrapper);
    void unfreezeForWiFiResolve();
    void setFreezeOnCapture(bool en);
    /// The link to the scanner was lost: imaging is held as by the user's own freeze, so that
    /// the user's unfreeze releases it.
    void onLinkLost();

private:
    void changeFreeze(const char* reason, bool freeze);
    void recomputeActiveUnfrozen();
    QVariant bColorResultsVariant() const;
    QVariant spectrumResultsVariant() const;
    QVariant measureLabelsVariant() const;
    QVariant pinnedLabelsVariant() const;
    QVariant pinnedModelVariant() const;

    std::function<void(bool)> freezeImaging_;
    bool frozen_ = false;
    bool freezeOnCapture_;
    bool active_ = true;
    PropertyQt<bool> activeUnfrozen_;
    bool heartRateEnabled_ = true;
    double heartRate_ = 0;
    measure::ResultsModel* bColorResults_;
    measure::ResultsModel* spectrumResults_;
    measure::DrawnLabels* measureLabels_;
    measure::DrawnLabels* pinnedLabels_;
    measure::PinnedLabels* pinnedModel_;
};

} // namespace qov
