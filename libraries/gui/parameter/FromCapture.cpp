/*
 * Feeds a capture's stored view port and spectral ranges into the linked parameter collection. The
 * constructor registers three producers whose getters read the capture and the last spectral
 * descriptions on demand, and keeps the writers it gets back. A new capture runs all the writers,
 * new spectral descriptions only those of the ranges.
 */
#include "gui/parameter/FromCapture.h"

#include "core/log/Log.h"
#include "core/parameter/Prefix.h"
#include "core/thread/WeakFunctionDirect.h"
#include "gui/parameter/detail/FactoryRecords.h"
#include "gui/process/offline/GateSize.h"

#include <exception>
#include <utility>

namespace qov::parameter {

namespace {

constexpr int bColorType = 0;
constexpr int spectrumType = 1;

template <class T>
void ignore(const boost::optional<T>&) {}

/// A context keeps its spectral range, and the angle correction that goes with it, only when
/// its gate flag says that it carries a gate.
const exam::Context* withGate(const exam::Context* context) {
    return context != nullptr && context->spectrum ? context : nullptr;
}

boost::optional<GateInfo> storedRange(const exam::Context* context) {
    return withGate(context) ? boost::make_optional(context->spectrum->gate) : boost::none;
}

// Substitutes a shared empty map when there are no descriptions, so the range functions can take a
// reference. Otherwise the reference is valid only while the wrapper's map lives.
const InfoMap& mapOf(const ProbeWrapper& info) {
    static const InfoMap empty;
    return info.infoMap ? *info.infoMap : empty;
}

// Logs standard exceptions here so that they do not leave a slot and unwind through Qt's signal
// delivery. Other exception types still pass.
template <class F>
void logged(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        QOV_LOG(error) << what << ": " << e.what();
    }
}

} // namespace

FromCapture::FromCapture(QObject* parent) : QObject(parent) {
    viewPortWriters_.push_back(holder_.addProducer(
        makeProducer(Produce<ViewPort>(WeakFunctionDirect(this, &FromCapture::viewPort)),
                     Consume<ViewPort>(&ignore<ViewPort>))));
    // Both ranges are GateInfo records, so the prefix is what keeps PW and M apart.
    gateWriters_.push_back(holder_.addProducer(
        makeProducer(MaybeProduce<GateInfo>(WeakFunctionDirect(this, &FromCapture::pwGate)),
                     Consume<GateInfo>(&ignore<GateInfo>), prefix::pw())));
    gateWriters_.push_back(holder_.addProducer(
        makeProducer(MaybeProduce<GateInfo>(WeakFunctionDirect(this, &FromCapture::mGate)),
                     Consume<GateInfo>(&ignore<GateInfo>), prefix::m())));
}

// The capture is stored first because the writers fetch their values through getters that read it.
void FromCapture::setCapture(std::shared_ptr<const exam::Capture> capture) {
    capture_ = std::move(capture);
    writeViewPort();
    writeGates();
}

void FromCapture::writeViewPort() {
    for (const auto& write : viewPortWriters_) {
        write();
    }
}

void FromCapture::writeGates() {
    for (const auto& write : gateWriters_) {
        write();
    }
}

void FromCapture::newParameters(const qov::CollectionWrapper& wrapper) {
    logged("Parameters from a capture", [&] { holder_.link(wrapper.collection); });
}

void FromCapture::newSpectrumInfo(const qov::ProbeWrapper& info) {
    spectrumInfo_ = info;
    logged("Spectral ranges from a capture", [&] { writeGates(); });
}

// The first context of that type wins. The pointer leads into the capture, so it must not be kept
// beyond the next setCapture.
const exam::Context* FromCapture::context(int type) const {
    if (!capture_) {
        return nullptr;
    }
    for (const exam::Context& each : capture_->contexts) {
        if (static_cast<int>(each.context) == type) {
            return &each;
        }
    }
    return nullptr;
}

ViewPort FromCapture::viewPort() const {
    const exam::Context* c = context(bColorType);
    return c ? c->viewPort() : ViewPort{};
}

// Without a capture, or when the context's gate flag is unset, neither angle nor stored range is
// used. The live range is computed first because the stored one is fitted to it, and it is also
// the fallback when the fit yields nothing.
boost::optional<GateInfo> FromCapture::pwGate() const {
    const exam::Context* s = context(spectrumType);
    const boost::optional<double> angle = withGate(s) ? s->angle : boost::none;
    const auto live = process::pwVelocityRange(mapOf(spectrumInfo_), angle);
    const auto fitted = process::reconcilePwRange(storedRange(s), live);
    return fitted ? fitted : live;
}

boost::optional<GateInfo> FromCapture::mGate() const {
    const exam::Context* s = context(spectrumType);
    const InfoMap& map = mapOf(spectrumInfo_);
    const auto fitted = process::reconcileMRange(storedRange(s), map);
    return fitted ? fitted : process::mDepthRange(map);
}

} // namespace qov::parameter

#include "moc_FromCapture.cpp"
