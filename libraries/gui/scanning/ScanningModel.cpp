/*
 * Funnels freeze requests from the user, the probe, the workflow and captures into one frozen
 * flag, and turns that flag and the page's activity into calls of the imaging callback.
 * changeFreeze ignores a request that alters nothing; otherwise it signals, logs and calls
 * recomputeActiveUnfrozen, which setActive uses too. The result lists and label models are created
 * once in the constructor, and signals wired there carry deletions and clearing to the drawn
 * labels.
 */
#include "gui/scanning/ScanningModel.h"

#include "core/enums/Names.h"
#include "core/image/FrameTag.h"
#include "core/log/Log.h"
#include "core/qt/OptionalSlots.h"
#include "gui/measure/labels/DrawnLabels.h"
#include "gui/measure/labels/PinnedLabels.h"
#include "gui/measure/labels/ResultsModel.h"
#include "gui/scanning/OwnRun.h"
#include "gui/system/Device.h"

#include <utility>

namespace qov {

ScanningModel::ScanningModel(std::function<void(bool)> freezeImaging,
                             const PropertyQt<bool>& freezeOnCapture,
                             const PropertyQt<bool>& spectrumIsM, QObject* parent)
    : QObject(parent), freezeImaging_(std::move(freezeImaging)),
      freezeOnCapture_(freezeOnCapture.get()),
      activeUnfrozen_(this, &ScanningModel::activeUnfrozenChanged, true),
      bColorResults_(new measure::ResultsModel(this)),
      spectrumResults_(new measure::ResultsModel(this)),
      measureLabels_(new measure::DrawnLabels(this)), pinnedLabels_(new measure::DrawnLabels(this)),
      pinnedModel_(new measure::PinnedLabels(spectrumIsM, this)) {
    registerScanningTypes();
    freezeOnCapture.connect(this, "setFreezeOnCapture", {"bool"});

    // The pinned model decides what goes and the drawn pinned labels follow its signals, so
    // clearTools reaches them through it.
    connect(this, &ScanningModel::clearTools, pinnedModel_, &measure::PinnedLabels::clearTools);
    connect(pinnedModel_, &measure::PinnedLabels::cleared, pinnedLabels_,
            &measure::DrawnLabels::clear);
    connect(pinnedModel_, &measure::PinnedLabels::removedLabel, pinnedLabels_,
            &measure::DrawnLabels::removeLabel);
    connect(this, &ScanningModel::measurementDeleted, measureLabels_,
            &measure::DrawnLabels::removeLabel);
    connect(this, &ScanningModel::measurementsCleared, measureLabels_,
            &measure::DrawnLabels::clear);

    // The page starts active: the screen stays awake as after any change to active.
    system::disableSleep();
    // activeUnfrozen_ starts as true, so recomputeActiveUnfrozen would find no change and stay
    // silent. The callback gets its first value, false, here.
    freezeImaging_(!activeUnfrozen_.get());
}

ScanningModel::~ScanningModel() {
    // An active page is what keeps the screen awake; once it is gone the screen may sleep.
    if (active_) {
        system::enableSleep();
    }
}

void ScanningModel::changeFreeze(const char* reason, bool freeze) {
    if (freeze == frozen_) {
        return;
    }
    frozen_ = freeze;
    emit frozenChanged(freeze);
    QOV_LOG(info) << "Setting imaging to " << (freeze ? "frozen" : "live") << " because " << reason;
    recomputeActiveUnfrozen();
}

void ScanningModel::recomputeActiveUnfrozen() {
    const bool value = active_ && !frozen_;
    // set tells whether the value changed. On an inactive page a toggled freeze leaves it false
    // and the callback is not called; activating the page unfrozen then calls it with false.
    if (activeUnfrozen_.set(value)) {
        freezeImaging_(!value);
    }
}

void ScanningModel::onWorkflowChanged() {
    changeFreeze("the workflow was changed/closed", false);
    emit clearImages();
    emit clearInfo();
}

void ScanningModel::onExamEnded() {
    changeFreeze("the exam was ended", false);
    emit clearImages();
}

void ScanningModel::onProbeRunStop(FreezeInfo info) {
    if (info.running) {
        // A probe that starts running lifts the freeze only for the types unfreezesByItself
        // accepts; other starts leave it in place.
        if (unfreezesByItself(info.type)) {
            changeFreeze(info.type == driver::FreezeType::wakeOnShake
                             ? "wake on shake triggered an unfreeze"
                             : "user pressed freeze button on probe",
                         false);
        }
        return;
    }
    if (info.type == driver::FreezeType::ignore) {
        return;
    }
    changeFreeze("the probe froze automatically", true);
    // Logged even when imaging was already frozen and changeFreeze wrote nothing, so the probe's
    // own cause is kept.
    const auto name = enums::tryToString(info.type);
    QOV_LOG(info) << "Probe froze automatically because " << (name ? *name : "?");
}

void ScanningModel::onMovieCaptured() {
    if (freezeOnCapture_) {
        changeFreeze("a movie was captured", true);
    }
}

void ScanningModel::toggleFreeze() {
    if (frozen_) {
        // Sent while frozen_ is still true, and just for the user's toggle; the other unfreezing
        // methods do not send it.
        emit unfrozenByUser();
    }
    changeFreeze("the user toggled freeze", !frozen_);
}

void ScanningModel::unfreezeForModeChange() {
    changeFreeze("the imaging mode changed", false);
}

void ScanningModel::unfreezeForWiFiResolve() {
    changeFreeze("wifi resolution occurring", false);
}

void ScanningModel::freezeForMeasurement() {
    changeFreeze("the user activated a measurement", true);
}

void ScanningModel::setFreezeOnCapture(bool en) {
    freezeOnCapture_ = en;
}

void ScanningModel::onLinkLost() {
    changeFreeze("the link to the probe was lost", true);
}

void ScanningModel::onHaptic() {
    emit vibrate();
}

void ScanningModel::newImage(ImageWrapper imageWrapper) {
    if (!imageWrapper.images || !heartRateEnabled_) {
        return;
    }
    double rate = 0;
    // The first image with a non-zero rate wins: tags of 0, 72 and 75 give 72. A set without a
    // rate gives 0, which is announced if it differs, whereas a null set returned above and left
    // the old rate.
    for (const Image& image : *imageWrapper.images) {
        if (image.tag() && image.tag()->heartRate != 0) {
            rate = image.tag()->heartRate;
            break;
        }
    }
    if (rate != heartRate_) {
        heartRate_ = rate;
        emit heartRateChanged(rate);
    }
}

void ScanningModel::setActive(bool active) {
    if (active == active_) {
        return;
    }
    active_ = active;
    emit activeChanged(active);
    // Repeats returned above, so the two calls alternate and the destructor can tell from active_
    // which came last.
    if (active) {
        system::disableSleep();
    } else {
        system::enableSleep();
    }
    recomputeActiveUnfrozen();
    // Comes after the recompute, so imaging is told to stop before the images go. A frozen picture
    // is kept for the return to the page.
    if (!active && !frozen_) {
        emit clearImages();
    }
}

void ScanningModel::newParamsListener(QObject* listener) {
    bool any = false;
    // The |= operator evaluates its right side regardless, so one match does not keep the
    // remaining shortcuts from being connected.
    any |= connectOptional(this, SIGNAL(depthInc()), listener, SLOT(incDepth()));
    any |= connectOptional(this, SIGNAL(depthDec()), listener, SLOT(decDepth()));
    any |= connectOptional(this, SIGNAL(gainInc()), listener, SLOT(incGain()));
    any |= connectOptional(this, SIGNAL(gainDec()), listener, SLOT(decGain()));
    any |= connectOptional(this, SIGNAL(toggleAutoGain()), listener, SLOT(toggleAutoGain()));
    any |= connectOptional(this, SIGNAL(toggleZoom()), listener, SLOT(toggleZoom()));
    if (!any) {
        throwNoRequiredSlots(this, listener);
    }
}

measure::ResultsModel* ScanningModel::resultsModel(ContextType type) const {
    switch (type) {
    case ContextType::bColor:
        return bColorResults_;
    case ContextType::spectrum:
        return spectrumResults_;
    case ContextType::vibro:
        QOV_LOG(error) << "Attempt to fetch results model for vibro";
        return nullptr;
    }
    // Reached only with a value outside the enumeration, since the cases above return.
    QOV_LOG(error) << "Unknown context type: " << static_cast<int>(type);
    return nullptr;
}

void ScanningModel::updateResults(ContextType type,
                                  const std::vector<measure::ScreenMeasurement>& measurements,
                                  const std::vector<measure::LiveCalcPtr>& calcs) {
    if (measure::ResultsModel* results = resultsModel(type)) {
        results->update(measurements, calcs);
    }
}

// The variant carries a pointer; the object is this model's child and is deleted with it.
QVariant ScanningModel::bColorResultsVariant() const {
    return QVariant::fromValue(bColorResults_);
}
QVariant ScanningModel::spectrumResultsVariant() const {
    return QVariant::fromValue(spectrumResults_);
}
QVariant ScanningModel::measureLabelsVariant() const {
    return QVariant::fromValue(measureLabels_);
}
QVariant ScanningModel::pinnedLabelsVariant() const {
    return QVariant::fromValue(pinnedLabels_);
}
QVariant ScanningModel::pinnedModelVariant() const {
    return QVariant::fromValue(pinnedModel_);
}

} // namespace qov

#include "moc_ScanningModel.cpp"
