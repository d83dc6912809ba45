/*
 * Turns the callbacks of the probe and cine subscriptions into Qt signals and keeps the latest
 * values as members. The constructor wraps its handlers with post, so they run through the queue;
 * a handler stores a new value and then emits it. The two spectrum flags are derived: handlers
 * that change the frozen state, the spectrum description or the live modes call the recompute
 * methods after storing. newImageListener gives the stored values to a listener that joins late.
 */
#include "gui/scanning/ScanningMain.h"

#include "core/cine/FrameInterfaces.h"
#include "core/image/InfoMap.h"
#include "core/qt/OptionalSlots.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/parameter/CollectionWrapper.h"

#include <utility>

namespace qov {

// Binds a callable to this hub and the queue, so that a subscription may call it from another
// thread. The callable gets the hub as its first argument, so member functions and lambdas taking
// self both fit.
template <class F>
auto ScanningMain::post(F f) {
    return WeakFunctionPost<ScanningMain, F>(queue_, this, std::move(f));
}

ScanningMain::ScanningMain(const std::shared_ptr<FunctionQueue>& queue,
                           const SubscribeProbe& subscribeProbe, const ILiveFrames* live,
                           const IScrollableReplayFrames& replay, QObject* parent)
    : QObject(parent), frozen_(live == nullptr || live->isFrozen()),
      spectrumIsM_(this, &ScanningMain::spectrumIsMChanged, false), queue_(queue) {
    registerImageWrapper();
    cine::registerPlaybackWrapper();
    registerParameterTypes();

    // Takes a pointer to member, so the field is looked up in the hub that the posted call is
    // given. Replay and live share it for all three contexts.
    const auto images = [this](Held ScanningMain::*held) {
        return post(
            [held](ScanningMain* self, const Set& set) { self->imageArrived(self->*held, set); });
    };
    subscriptions_.emplace_back(subscribeProbe(post(&ScanningMain::probeArrived)));
    subscriptions_.emplace_back(
        replay.connectInfo(ContextType::bColor, post(&ScanningMain::bColorInfoArrived)));
    subscriptions_.emplace_back(
        replay.connectInfo(ContextType::spectrum, post(&ScanningMain::spectrumInfoArrived)));
    subscriptions_.emplace_back(
        replay.connectImages(ContextType::bColor, images(&ScanningMain::image_)));
    subscriptions_.emplace_back(
        replay.connectImages(ContextType::spectrum, images(&ScanningMain::spectrum_)));
    subscriptions_.emplace_back(
        replay.connectImages(ContextType::vibro, images(&ScanningMain::vibro_)));
    subscriptions_.emplace_back(replay.connectFrame(post(&ScanningMain::frameArrived)));
    subscriptions_.emplace_back(
        replay.connectFrames(post([](ScanningMain* self, int, const cine::FrameList& frames) {
            self->framesArrived(frames);
        })));
    subscriptions_.emplace_back(replay.connectPlayback(post(&ScanningMain::playbackArrived)));
    subscriptions_.emplace_back(replay.connectHasSpectrum(post(&ScanningMain::hasSpectrumArrived)));
    if (live != nullptr) {
        // Live and replayed sets of one context land in the same field.
        subscriptions_.emplace_back(live->connectFrozen(post(&ScanningMain::frozenArrived)));
        subscriptions_.emplace_back(
            live->connectImages(boost::none, post(&ScanningMain::rawArrived)));
        subscriptions_.emplace_back(
            live->connectImages(ContextType::bColor, images(&ScanningMain::image_)));
        subscriptions_.emplace_back(
            live->connectImages(ContextType::spectrum, images(&ScanningMain::spectrum_)));
        subscriptions_.emplace_back(
            live->connectImages(ContextType::vibro, images(&ScanningMain::vibro_)));
    }
}

ScanningMain::~ScanningMain() {
    // Cuts the connections first. Members die in reverse order of declaration, so the held sets,
    // descriptions and probe would otherwise be gone while the subscriptions still existed.
    subscriptions_.clear();
}

void ScanningMain::imageArrived(Held& held, const Set& set) {
    if (held.set == set) {
        return;
    }
    held.set = set;
    // A newly announced image replaces the picture left on screen by an unfreeze, so the flag for
    // it is lowered.
    if (&held == &image_) {
        droppedImageShown_ = false;
    }
    emit(this->*held.changed)(ImageWrapper(held.set));
}

void ScanningMain::rawArrived(const Set& set) {
    emit rfDataCaptured(ImageWrapper(set));
}

// Probe and description travel in one wrapper, so a new probe announces both descriptions again.
void ScanningMain::probeArrived(const ProbePtr& probe) {
    probe_ = probe;
    emit bColorInfoChanged(ProbeWrapper(bColorInfo_, probe_));
    emit spectrumInfoChanged(ProbeWrapper(spectrumInfo_, probe_));
}

void ScanningMain::bColorInfoArrived(const Info& info) {
    bColorInfo_ = info;
    emit bColorInfoChanged(ProbeWrapper(bColorInfo_, probe_));
}

void ScanningMain::spectrumInfoArrived(const Info& info) {
    spectrumInfo_ = info;
    // A held spectrum is dropped when its description goes, but only while live; a frozen one
    // outlives its description.
    if (spectrumDescription() == nullptr && !frozen_ && spectrum_.set) {
        imageArrived(spectrum_, nullptr);
    }
    emit spectrumInfoChanged(ProbeWrapper(spectrumInfo_, probe_));
    recomputeSpectrumOn();
    recomputeSpectrumIsM();
}

void ScanningMain::frozenArrived(bool frozen) {
    if (frozen == frozen_) {
        return;
    }
    frozen_ = frozen;
    emit frozenChanged(frozen);
    if (!frozen) {
        // The next live set replaces it; a view cleared now would only flicker.
        droppedImageShown_ = droppedImageShown_ || image_.set != nullptr;
        // Emptied without a signal, while droppedImageShown_ records that listeners still show it.
        // With set A held, the next set is then announced even if it is A again, and clearImages
        // can still send the empty image held back here. A second unfreeze before a new image
        // arrives keeps the flag.
        image_.set.reset();
    }
    imageArrived(spectrum_, nullptr);
    imageArrived(vibro_, nullptr);
    recomputeSpectrumOn();
    recomputeSpectrumIsM();
}

void ScanningMain::hasSpectrumArrived(bool hasSpectrum) {
    if (hasSpectrum != cineHasSpectrum_) {
        cineHasSpectrum_ = hasSpectrum;
        recomputeSpectrumOn();
    }
}

void ScanningMain::frameArrived(const cine::Frame& frame) {
    if (frame.start == frameStart_ && frame.end == frameEnd_) {
        return;
    }
    frameStart_ = frame.start;
    frameEnd_ = frame.end;
    emit frameChanged(frameStart_, frameEnd_);
}

void ScanningMain::framesArrived(const cine::FrameList& frames) {
    if (frozen_ && (!frames || frames->empty())) {
        clearImages();
    }
}

void ScanningMain::playbackArrived(const cine::Playback& playback) {
    const cine::PlaybackWrapper wrapper(playback);
    if (wrapper != playback_) {
        playback_ = wrapper;
        emit playbackChanged(playback_);
    }
}

void ScanningMain::liveHasM(bool hasM) {
    // The fields start as unknown, so the first report counts as a change even when it is false.
    const Tri value = hasM ? Tri::yes : Tri::no;
    if (value != liveHasM_) {
        liveHasM_ = value;
        recomputeSpectrumOn();
        recomputeSpectrumIsM();
    }
}

void ScanningMain::liveHasPW(bool hasPW) {
    const Tri value = hasPW ? Tri::yes : Tri::no;
    if (value != liveHasPW_) {
        liveHasPW_ = value;
        recomputeSpectrumOn();
        recomputeSpectrumIsM();
    }
}

// The pointer leads into the map held by spectrumInfo_, so use it only until that is replaced.
// Null means no spectrum entry.
const ImageInfo* ScanningMain::spectrumDescription() const {
    const InfoMap::Entry* entry = findContext(spectrumInfo_, ContextType::spectrum);
    return entry != nullptr ? &entry->second : nullptr;
}

void ScanningMain::recomputeSpectrumOn() {
    // Frozen, the recording decides; live, either mode suffices. A description turns the spectrum
    // on in both cases: frozen with cineHasSpectrum_ false and liveHasPW_ yes gives false without
    // a description and true with one.
    const bool liveSpectrum = liveHasM_ == Tri::yes || liveHasPW_ == Tri::yes;
    const bool base = frozen_ ? cineHasSpectrum_ : liveSpectrum;
    const bool value = base || spectrumDescription() != nullptr;
    if (value != spectrumOn_) {
        spectrumOn_ = value;
        emit spectrumOnChanged(value);
    }
}

void ScanningMain::recomputeSpectrumIsM() {
    // The modes give a first answer, which needs PW known to be absent: M yes with PW unknown is
    // false. A description then overrules it, so live M without PW but with a pwSpectrum entry
    // ends as false. Other data types leave the first answer.
    bool value = !frozen_ && liveHasM_ == Tri::yes && liveHasPW_ == Tri::no;
    if (const ImageInfo* description = spectrumDescription()) {
        if (description->type == DataType::mPreScan) {
            value = true;
        } else if (description->type == DataType::pwSpectrum) {
            value = false;
        }
    }
    spectrumIsM_.set(value);
}

void ScanningMain::newImageListener(QObject* listener) {
    // Copied first because Q_ARG keeps only a pointer to its value, and the slots called below may
    // change the fields.
    const ProbeWrapper bColorInfo(bColorInfo_, probe_);
    const ProbeWrapper spectrumInfo(spectrumInfo_, probe_);
    const ImageWrapper image(image_.set);
    const ImageWrapper spectrum(spectrum_.set);
    const ImageWrapper vibro(vibro_.set);
    const qulonglong start = frameStart_;
    const qulonglong end = frameEnd_;
    const bool frozen = frozen_;
    const cine::PlaybackWrapper playback = playback_;

    // Connected without a first call, since rawArrived holds no set to give. The leading 2 and 1
    // are what SIGNAL and SLOT put before a signature.
    const bool raw = connectOptional(this, "2rfDataCaptured(const qov::ImageWrapper&)", listener,
                                     "1newRFData(const qov::ImageWrapper&)");
    bool invoked = false;
    // Every pair is attached, so no short-circuit.
    invoked |= connectOptionalAndInvoke(this, "2bColorInfoChanged(const qov::ProbeWrapper&)",
                                        listener, "1newBColorInfo(const qov::ProbeWrapper&)",
                                        Q_ARG(qov::ProbeWrapper, bColorInfo));
    invoked |= connectOptionalAndInvoke(this, "2spectrumInfoChanged(const qov::ProbeWrapper&)",
                                        listener, "1newSpectrumInfo(const qov::ProbeWrapper&)",
                                        Q_ARG(qov::ProbeWrapper, spectrumInfo));
    invoked |= connectOptionalAndInvoke(this, "2imageChanged(const qov::ImageWrapper&)", listener,
                                        "1newImage(const qov::ImageWrapper&)",
                                        Q_ARG(qov::ImageWrapper, image));
    invoked |= connectOptionalAndInvoke(this, "2spectrumChanged(const qov::ImageWrapper&)",
                                        listener, "1newSpectrum(const qov::ImageWrapper&)",
                                        Q_ARG(qov::ImageWrapper, spectrum));
    invoked |= connectOptionalAndInvoke(this, "2frameChanged(quint64, quint64)", listener,
                                        "1newFrame(quint64, quint64)", Q_ARG(qulonglong, start),
                                        Q_ARG(qulonglong, end));
    invoked |= connectOptionalAndInvoke(this, "2vibroChanged(const qov::ImageWrapper&)", listener,
                                        "1newVibro(const qov::ImageWrapper&)",
                                        Q_ARG(qov::ImageWrapper, vibro));
    invoked |= connectOptionalAndInvoke(this, "2frozenChanged(bool)", listener, "1setFrozen(bool)",
                                        Q_ARG(bool, frozen));
    invoked |= connectOptionalAndInvoke(this, "2playbackChanged(const qov::cine::PlaybackWrapper&)",
                                        listener, "1setPlayback(const qov::cine::PlaybackWrapper&)",
                                        Q_ARG(qov::cine::PlaybackWrapper, playback));
    if (!raw && !invoked) {
        throwNoRequiredSlots(this, listener);
    }
}

void ScanningMain::connectLiveModes(const PropertyQt<bool>& hasM, const PropertyQt<bool>& hasPW) {
    hasM.connect(this, "liveHasM", {"bool"});
    hasPW.connect(this, "liveHasPW", {"bool"});
    // Both modes are stored before the flags are worked out, so no signal goes out for a
    // half-known pair such as M yes with PW unknown.
    liveHasM_ = hasM.get() ? Tri::yes : Tri::no;
    liveHasPW_ = hasPW.get() ? Tri::yes : Tri::no;
    recomputeSpectrumOn();
    recomputeSpectrumIsM();
}

void ScanningMain::clearImages() {
    // While the flag is up image_.set is null, so imageArrived below would see no change and stay
    // silent. The empty image has to be emitted here.
    if (droppedImageShown_) {
        droppedImageShown_ = false;
        emit imageChanged(ImageWrapper(nullptr));
    }
    imageArrived(image_, nullptr);
    imageArrived(spectrum_, nullptr);
    imageArrived(vibro_, nullptr);
    if (frameStart_ != 0 || frameEnd_ != 0) {
        frameStart_ = 0;
        frameEnd_ = 0;
        emit frameChanged(0, 0);
    }
}

void ScanningMain::clearInfo() {
    // Going through the handlers lets a live spectrum set go with its description and both flags
    // follow. The probe stays.
    bColorInfoArrived(nullptr);
    spectrumInfoArrived(nullptr);
}

} // namespace qov

#include "moc_ScanningMain.cpp"
