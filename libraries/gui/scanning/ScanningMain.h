#pragma once

// The image hub of a scanning session: follows the cine (live and replayed image sets,
// descriptions, frozen state, frame range, playback) and the probe definition, and hands
// them to every listener attached by slot name. Data is shared, never copied, and repeats
// are suppressed before they are emitted.

#include "core/cine/Types.h"
#include "core/enums/types/ImageEnums.h"
#include "core/probe/Probe.h"
#include "core/qt/PropertyQt.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/imageutilities/PlaybackWrapper.h"
#include "gui/parameter/ProbeWrapper.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {

class FunctionQueue;
class ILiveFrames;
class IScrollableReplayFrames;

class ScanningMain : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool spectrumOn READ spectrumOn NOTIFY spectrumOnChanged)
    Q_PROPERTY(bool spectrumIsM READ spectrumIsM NOTIFY spectrumIsMChanged)

public:
    using ProbePtr = std::shared_ptr<const Probe>;
    using ProbeSlot = std::function<void(const ProbePtr&)>;
    /// Subscribes the slot to the probe definition; the slot may be called on any thread.
    using SubscribeProbe = std::function<boost::signals2::connection(const ProbeSlot&)>;

    /// Without a live interface the hub only replays and starts frozen. A frozen cine that
    /// publishes no frame empties the images: the screen never shows frozen what it lacks.
    ScanningMain(const std::shared_ptr<FunctionQueue>& queue, const SubscribeProbe& subscribeProbe,
                 const ILiveFrames* live, const IScrollableReplayFrames& replay,
                 QObject* parent = nullptr);
    ~ScanningMain() override;

    bool spectrumOn() const { return spectrumOn_; }
    bool spectrumIsM() const { return spectrumIsM_.get(); }
    /// For the controllers that follow whether the spectrum shows M-mode.
    const PropertyQt<bool>& spectrumIsMProperty() const { return spectrumIsM_; }
    bool frozen() const { return frozen_; }

    /// Attaches whichever of the listener slots the object has: each is first called with
    /// the current value, then follows the signal. std::logic_error when it has none.
    Q_INVOKABLE void newImageListener(QObject* listener);

    /// Follows whether the live imaging modes include M-mode and pulsed-wave Doppler.
    void connectLiveModes(const PropertyQt<bool>& hasM, const PropertyQt<bool>& hasPW);
    /// Empties the three image sets and the frame range; frozen and playback stay.
    void clearImages();
    /// Empties both descriptions.
    void clearInfo();

signals:
    void rfDataCaptured(qov::ImageWrapper image);
    void frozenChanged(bool frozen);
    void playbackChanged(qov::cine::PlaybackWrapper playback);
    void spectrumOnChanged(bool spectrumOn);
    void spectrumIsMChanged(bool spectrumIsM);
    void imageChanged(qov::ImageWrapper image);
    void spectrumChanged(qov::ImageWrapper image);
    void frameChanged(qulonglong start, qulonglong end);
    void vibroChanged(qov::ImageWrapper image);
    void bColorInfoChanged(qov::ProbeWrapper probe);
    void spectrumInfoChanged(qov::ProbeWrapper probe);

public slots:
    void liveHasM(bool hasM);
    void liveHasPW(bool hasPW);

private:
    enum class Tri { no, yes, unknown };
    using Set = cine::ImageSet;
    using Info = cine::InfoPtr;
    using Emitter = void (ScanningMain::*)(ImageWrapper);

    /// The held set of one context and the signal that announces it.
    struct Held {
        Set set;
        Emitter changed;
    };

    void imageArrived(Held& held, const Set& set);
    void rawArrived(const Set& set);
    void probeArrived(const ProbePtr& probe);
    void bColorInfoArrived(const Info& info);
    void spectrumInfoArrived(const Info& info);
    void frozenArrived(bool frozen);
    void hasSpectrumArrived(bool hasSpectrum);
    void frameArrived(const cine::Frame& frame);
    void framesArrived(const cine::FrameList& frames);
    void playbackArrived(const cine::Playback& playback);
    void recomputeSpectrumOn();
    void recomputeSpectrumIsM();
    const ImageInfo* spectrumDescription() const;
    template <class F>
    auto post(F f);

    bool frozen_;
    /// Listeners still show the image dropped at the unfreeze, which the next live set replaces.
    bool droppedImageShown_ = false;
    bool cineHasSpectrum_ = false;
    bool spectrumOn_ = false;
    Tri liveHasM_ = Tri::unknown;
    Tri liveHasPW_ = Tri::unknown;
    PropertyQt<bool> spectrumIsM_;
    std::weak_ptr<const FunctionQueue> queue_;
    std::vector<boost::signals2::scoped_connection> subscriptions_;
    std::uint64_t frameStart_ = 0;
    std::uint64_t frameEnd_ = 0;
    cine::PlaybackWrapper playback_;
    Held image_{nullptr, &ScanningMain::imageChanged};
    Held spectrum_{nullptr, &ScanningMain::spectrumChanged};
    Held vibro_{nullptr, &ScanningMain::vibroChanged};
    Info bColorInfo_;
    Info spectrumInfo_;
    ProbePtr probe_;
};

} // namespace qov
