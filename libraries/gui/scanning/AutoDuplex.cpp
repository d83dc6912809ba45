/*
 * Feeds imaging inputs into a timing test and lets a state machine turn the answer into a display
 * mode. The watchers deliver parameters once newParameters has linked a collection, and
 * newBColorInfo delivers the probe. A changed timing input reaches updateDuplexPossible, whose
 * signal drives the machine together with those for PW mode, freeze and gate adjustment. Entering
 * a state calls setDuplexMode, which publishes the result, while newImage times the B images and
 * reports when enough have come. A signal raised while no active state listens is lost, so entry
 * handlers read the stored flags again.
 */
#include "gui/scanning/AutoDuplex.h"

#include "core/parameter/MakeNotifier.h"
#include "core/parameter/MakeProducer.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/qt/SignalValueTransition.h"
#include "core/qt/StateMachine.h"
#include "core/sequence/ProbeFunctions.h"
#include "core/sequence/Timing.h"
#include "core/thread/WeakFunctionDirect.h"

#include <QState>
#include <QStateMachine>

#include <cmath>
#include <limits>

namespace qov {

namespace {

using sequence::DuplexMode;

// True tells the setter to recompute. An empty optional takes the first value whatever it is, so a
// first input of 0 still counts as a change.
template <class T>
bool storeIfChanged(boost::optional<T>& held, const T& next) {
    if (held && *held == next) {
        return false;
    }
    held = next;
    return true;
}

} // namespace

AutoDuplex::AutoDuplex(QObject* parent) : QObject(parent) {
    registerParameterTypes();
    registerImageWrapper();
    using Self = AutoDuplex;
    watchers.add("pwModeEnabled",
                 std::function<void(bool)>(WeakFunctionDirect(this, &Self::setPwModeActive)));
    watchers.add("cfiActivated",
                 std::function<void(bool)>(WeakFunctionDirect(this, &Self::setCfiActivated)));
    // The producer reads the mode through duplexMode. Its second callback does nothing, so a value
    // handed in there leaves the mode as it is.
    publishMode = watchers.addProducer(parameter::makeEnumProducer(
        WeakFunctionDirect(this, &Self::duplexMode), [](const boost::optional<DuplexMode>&) {}));
    watchers.addNotifier("pwPrf",
                         std::function<void(Quantity)>(WeakFunctionDirect(this, &Self::setPwPrf)));
    // The B and PW metrics are records of the same type; the prefixes "b " and "pw " keep them
    // apart.
    watchers.addNotifier(parameter::makeNotifier(
        parameter::RecordCallback<prescan::Metrics>(WeakFunctionDirect(this, &Self::setBMetrics)),
        "b "));
    watchers.addNotifier(parameter::makeNotifier(
        parameter::RecordCallback<prescan::Metrics>(WeakFunctionDirect(this, &Self::setPwMetrics)),
        "pw "));
    watchers.addNotifier(parameter::makeNotifier(
        parameter::RecordCallback<prescan::ROI>(WeakFunctionDirect(this, &Self::setPwRoi)), "pw "));
    watchers.addNotifier(parameter::makeNotifier(parameter::RecordCallback<UserControlsCalc>(
        WeakFunctionDirect(this, &Self::setUserControls))));
    buildMachine();
}

AutoDuplex::~AutoDuplex() = default;

// The states are nested so that a transition from modeOn or duplexImpossible applies whichever
// child is active: switching PW off, or duplex becoming possible, needs one transition instead of
// one per child. The state map serves inState.
void AutoDuplex::buildMachine() {
    machine = new QStateMachine(this);
    const auto state = [this](QState* parent, const char* name) {
        QState* made = statemachine::makeState(parent, name, __FILE__, __LINE__, "AutoDuplex");
        made->setObjectName(QString::fromLatin1(name));
        states[made->objectName()] = made;
        return made;
    };
    QState* modeOff = state(machine, "modeOff");
    QState* modeOn = state(machine, "modeOn");
    QState* check = state(modeOn, "checkDuplexPossible");
    QState* possible = state(modeOn, "duplexPossible");
    QState* impossible = state(modeOn, "duplexImpossible");
    QState* gate = state(impossible, "gateAdjustment");
    QState* gatheringB = state(impossible, "gatheringB");
    QState* mono = state(impossible, "monoImaging");
    modeOn->setInitialState(check);
    impossible->setInitialState(gate);

    using statemachine::when;
    when(this, &AutoDuplex::pwModeActiveChanged, true, modeOff, modeOn);
    when(this, &AutoDuplex::pwModeActiveChanged, false, modeOn, modeOff);
    // Two automatic transitions leave the same state, so the event posted on entry names both ends
    // to select one of them.
    new statemachine::AutoTransition(check, possible);
    new statemachine::AutoTransition(check, impossible);
    when(this, &AutoDuplex::duplexPossibleChanged, true, impossible, possible);
    when(this, &AutoDuplex::duplexPossibleChanged, false, possible, impossible);
    new statemachine::AutoTransition(gate, gatheringB);
    when(this, &AutoDuplex::adjustingGateChanged, false, gate, gatheringB);
    when(this, &AutoDuplex::adjustingGateChanged, true, gatheringB, gate);
    when(this, &AutoDuplex::adjustingGateChanged, true, mono, gate);
    // Unfreezing leads back through the gate state to B images, even from Doppler alone. Freezing
    // by itself moves no state.
    when(this, &AutoDuplex::freezeChanged, false, gatheringB, gate);
    when(this, &AutoDuplex::freezeChanged, false, mono, gate);
    mono->addTransition(this, &AutoDuplex::cineCleared, gate);
    gatheringB->addTransition(this, &AutoDuplex::gotBFrames, mono);

    // The duplex answer may have changed while PW mode was off, when no transition listened for
    // it, so it is read here instead of waiting for the next change.
    connect(check, &QState::entered, this, [this, check, possible, impossible] {
        if (duplexPossible_) {
            machine->postEvent(new statemachine::AutoEvent(check, possible));
        } else {
            machine->postEvent(new statemachine::AutoEvent(check, impossible));
        }
    });
    connect(possible, &QState::entered, this, [this] { setDuplexMode(DuplexMode::duplex); });
    // With no adjustment under way the gate state is only passed through. The posted event is
    // handled after this handler returns, so the B image mode is set before the machine moves on.
    connect(gate, &QState::entered, this, [this, gate, gatheringB] {
        if (!adjustingGate_) {
            machine->postEvent(new statemachine::AutoEvent(gate, gatheringB));
        }
        setDuplexMode(DuplexMode::bimage);
    });
    connect(gatheringB, &QState::entered, this, [this] { setDuplexMode(DuplexMode::bimage); });
    connect(mono, &QState::entered, this, [this] { setDuplexMode(DuplexMode::mono); });

    machine->setInitialState(pwModeActive ? modeOn : modeOff);
    machine->start();
}

// An unknown name gives false, just like an inactive state.
bool AutoDuplex::inState(const QString& name) const {
    const auto found = states.find(name);
    return found != states.end() && found->second->active();
}

void AutoDuplex::setPwModeActive(bool active) {
    if (active != pwModeActive) {
        pwModeActive = active;
        emit pwModeActiveChanged(active);
    }
}

// Active CFI rules duplex out in computeDuplexPossible, whatever the timing.
void AutoDuplex::setCfiActivated(bool activated) {
    if (activated != cfiActivated) {
        cfiActivated = activated;
        updateDuplexPossible();
    }
}

void AutoDuplex::setPwPrf(Quantity prf) {
    if (storeIfChanged(pwPrf, prf.valueIn(UnitType::kHz))) {
        updateDuplexPossible();
    }
}

void AutoDuplex::setBMetrics(const prescan::Metrics& metrics) {
    if (storeIfChanged(bMetrics, metrics)) {
        updateDuplexPossible();
    }
}

void AutoDuplex::setPwMetrics(const prescan::Metrics& metrics) {
    if (storeIfChanged(pwMetrics, metrics)) {
        updateDuplexPossible();
    }
}

void AutoDuplex::setPwRoi(const prescan::ROI& roi) {
    if (storeIfChanged(pwGate, roi)) {
        updateDuplexPossible();
    }
}

// Only the target depth matters here; changes to other controls cause no recomputation.
void AutoDuplex::setUserControls(const UserControlsCalc& controls) {
    if (storeIfChanged(targetDepth, controls.targetDepth)) {
        updateDuplexPossible();
    }
}

std::uint32_t AutoDuplex::decimation(double clockMHz, double samplingRateMHz) {
    const double quotient = std::round(clockMHz / samplingRateMHz);
    // NaN fails every ordered comparison, so the negated test catches it along with zero and
    // negative values. A clock of 10 and a rate of 40 give 0.25, which rounds to 0 and ends here.
    if (!(quotient > 0.0)) {
        return 0;
    }
    // Converting a double beyond the integer's range is undefined, so the limit is tested before
    // the cast. 40 / 16 = 2.5 becomes 3; a positive clock over a rate of zero is infinite and
    // gives the largest value.
    constexpr double most = std::numeric_limits<std::uint32_t>::max();
    return quotient >= most ? std::numeric_limits<std::uint32_t>::max()
                            : static_cast<std::uint32_t>(quotient);
}

bool AutoDuplex::computeDuplexPossible() const {
    // Until all inputs have arrived the answer is no, which makes the machine alternate images
    // rather than assume that duplex fits.
    if (!probe || !targetDepth || !pwPrf || !pwGate || !bMetrics || !pwMetrics || cfiActivated) {
        return false;
    }
    const double clock = probe->capabilities.rxClockFreq;
    const std::uint32_t bDecimation = decimation(clock, bMetrics->samplingRate);
    const std::uint32_t pwDecimation = decimation(clock, pwMetrics->samplingRate);
    if (bDecimation == 0 || pwDecimation == 0) {
        return false;
    }
    // The B window starts at the probe surface and reaches down to the target depth, so a deeper
    // image leaves less room for Doppler.
    const double bDuration = sequence::windowDuration(
        sequence::receiveWindow(*probe, bDecimation, 0.0, *targetDepth, bMetrics->vsound));
    // The gate is stored in samples of the PW metrics and must be converted with those same
    // metrics to become a depth range.
    const double gateStart = probe::sampleToDepth(pwGate->startSample, *pwMetrics);
    const double gateEnd = probe::sampleToDepth(pwGate->endSample, *pwMetrics);
    const double pwDuration = sequence::windowDuration(
        sequence::receiveWindow(*probe, pwDecimation, gateStart, gateEnd, pwMetrics->vsound));
    // 1000 divided by kHz is the pulse period in microseconds. At 5 kHz it is 200; a Doppler
    // window of 60 leaves 140, so a B window of 140 still fits and one of 141 does not.
    return 1000.0 / *pwPrf - pwDuration >= bDuration;
}

void AutoDuplex::updateDuplexPossible() {
    const bool answer = computeDuplexPossible();
    if (answer != duplexPossible_) {
        duplexPossible_ = answer;
        emit duplexPossibleChanged(answer);
    }
}

// A repeated mode returns before anything is touched, so passing from gateAdjustment to gatheringB
// neither publishes again nor restarts the clock.
void AutoDuplex::setDuplexMode(DuplexMode next) {
    if (next == mode) {
        return;
    }
    // The mode is stored before publishing because the producer reads it back through duplexMode.
    // Stopping the clock makes the next image start a new measurement.
    mode = next;
    stopClock();
    if (publishMode) {
        publishMode();
    }
    const bool only = mode == DuplexMode::bimage;
    if (only != bImageOnly_) {
        bImageOnly_ = only;
        emit bImageOnlyChanged(only);
    }
}

// An equal probe in a new object is ignored and the old object kept. An empty probe does replace a
// held one and makes duplex impossible.
void AutoDuplex::newBColorInfo(const qov::ProbeWrapper& wrapper) {
    std::shared_ptr<const Probe> next = wrapper.probe;
    if (probe == next || (probe && next && *probe == *next)) {
        return;
    }
    probe = std::move(next);
    updateDuplexPossible();
}

void AutoDuplex::newImage(const qov::ImageWrapper& imageWrapper) {
    if (frozen || !imageWrapper.images || imageWrapper.images->empty()) {
        return;
    }
    const auto& images = *imageWrapper.images;
    // The first batch after stopClock only sets the start time, taken from its oldest end; later
    // batches are measured at their last image. With a start of 5000000000, a batch ending at
    // 6000000000 is the first to report.
    if (!gathering) {
        gathering = true;
        gatheringStart = images.front().time();
        return;
    }
    // The clock keeps running after this, so later images raise the signal again; the machine
    // reacts to it only in gatheringB.
    if (images.back().time() - gatheringStart >= 1000000000u) {
        emit gotBFrames();
    }
}

// Images are ignored while frozen, and the clock stops on both edges, so time spent frozen never
// counts towards the B phase.
void AutoDuplex::setFrozen(bool freeze) {
    if (freeze != frozen) {
        frozen = freeze;
        emit freezeChanged(freeze);
        stopClock();
    }
}

void AutoDuplex::setAdjustingGate(bool adjusting) {
    if (adjusting != adjustingGate_) {
        adjustingGate_ = adjusting;
        emit adjustingGateChanged(adjusting);
    }
}

void AutoDuplex::newParameters(const qov::CollectionWrapper& parameters) {
    watchers.linkOrLog(parameters.collection, "automatic duplex");
}

} // namespace qov

#include "moc_AutoDuplex.cpp"
