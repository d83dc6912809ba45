#pragma once

// The rolling store of recent images: passes live sets and descriptions on, keeps the
// image pairs within a time or byte budget, freezes, and while frozen scrolls, plays back
// and serves captures. Every request runs on the cine's own thread and returns at once;
// answers come back through signals and callbacks on that thread.

#include "core/cine/FrameInterfaces.h"
#include "core/cine/StepAccount.h"
#include "core/cine/Types.h"
#include "core/image/ImageMatch.h"
#include "core/image/LoadedImage.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {

class Cine : public IScrollableReplayFrames, public ILiveFrames {
public:
    using ImagesSignal = boost::signals2::signal<void(const cine::ImageSet&)>;
    using InfoSignal = boost::signals2::signal<void(const cine::InfoPtr&)>;
    using FrameSignal = boost::signals2::signal<void(const cine::Frame&)>;
    using BoolSignal = boost::signals2::signal<void(bool)>;
    using PlaybackSignal = boost::signals2::signal<void(const cine::Playback&)>;
    using FramesSignal = boost::signals2::signal<void(int, const cine::FrameList&)>;
    using ImagesCallback = std::function<void(const cine::ImageSet&)>;
    using CountdownCallback = std::function<void(int)>;
    using StoreCallback = std::function<void(const cine::StorePtr&)>;
    using StepSignal = boost::signals2::signal<void(const cine::StepAccount&)>;

    /// Keeps `retrospectiveSeconds` of images; a prospective capture waits for
    /// `prospectiveSeconds`.
    Cine(int retrospectiveSeconds, int prospectiveSeconds);
    /// Keeps the stored pairs within `byteBudget` bytes; no prospective length.
    explicit Cine(std::uint64_t byteBudget);
    /// Stops playback, joins the cine thread, then releases the state; a pending capture
    /// is dropped uncalled.
    ~Cine() override;
    Cine(const Cine&) = delete;
    Cine& operator=(const Cine&) = delete;

    // IScrollable
    boost::signals2::connection connectFrames(const FramesSlot& slot) const override;
    void scroll(std::uint64_t time) override;
    void playback(bool play, const boost::optional<std::uint64_t>& start,
                  const boost::optional<std::uint64_t>& end) override;

    // ILiveFrames
    bool isFrozen() const override;
    boost::signals2::connection connectFrozen(const FrozenSlot& slot) const override;
    boost::signals2::connection connectImages(const boost::optional<ContextType>& context,
                                              const ILiveFrames::ImagesSlot& slot) const override;

    // IReplayFrames
    boost::signals2::connection connectFrame(const FrameSlot& slot) const override;
    boost::signals2::connection connectHasSpectrum(const BoolSlot& slot) const override;
    boost::signals2::connection
    connectReplayImages(ContextType context, const IReplayFrames::ImagesSlot& slot) const override;
    boost::signals2::connection connectInfo(const boost::optional<ContextType>& context,
                                            const InfoSlot& slot) const override;
    boost::signals2::connection connectPlayback(const PlaybackSlot& slot) const override;

    /// The signals behind the connect operations; std::runtime_error for a value that is
    /// not a context.
    ImagesSignal& liveImagesSignal(const boost::optional<ContextType>& context) const;
    ImagesSignal& replayImagesSignal(ContextType context) const;
    InfoSignal& infoSignal(const boost::optional<ContextType>& context) const;
    FrameSignal& frameSignal() const;
    BoolSignal& frozenSignal() const;
    PlaybackSignal& playbackSignal() const;
    FramesSignal& framesSignal() const;
    BoolSignal& hasSpectrumSignal() const;

    /// frozenChanged is emitted here, on the caller's thread, on every call.
    void setFrozen(bool frozen);
    /// Trims by seconds from now on (a byte budget is dropped).
    void setRetrospectiveSeconds(int seconds);
    void setProspectiveSeconds(int seconds);
    /// Whether PW spectrum images of a stream running alone ("mono") are kept.
    void setAcceptMonoSpectrum(bool accept);
    /// Delivers a pending capture with what is held, then empties the store. Done after any
    /// `copyFrames` or `clearAndCapture` still waiting on the cine thread for a freeze or
    /// unfreeze to be applied, so that such a request still finds the frames it waited for.
    void clear();
    /// While frozen, replaces the stored cine by stored images loaded back.
    void load(const std::shared_ptr<const std::vector<LoadedImage>>& images);

    /// From the producer: the image as received and as processed for display. Images
    /// without a context go to the "all images" subscribers at once and are not stored.
    void addImage(const std::shared_ptr<const Image>& received,
                  const std::shared_ptr<const Image>& processed);
    void addInfo(const cine::InfoPtr& info);
    void setInfo(const cine::InfoPtr& info) { addInfo(info); }

    /// Waits until the prospective length is held (or, continuous, until the freeze) and
    /// then delivers the received images; `countdown` gets the seconds still missing, and
    /// 0 at the end. While it waits, the cine keeps at least the prospective length; a
    /// byte budget that cannot hold it ends the capture early. A capture still pending is
    /// replaced without being called. Begins after any request still waiting for a freeze or
    /// unfreeze, as `clear` does.
    void captureProspectiveCine(bool continuous, const ImagesCallback& done,
                                const CountdownCallback& countdown);
    /// Delivers the pending capture now, or, behind a request still waiting for a freeze or
    /// unfreeze, once that request is done: a recording it begins is the one this ends.
    void finishProspectiveCine();
    /// The received images of every stored pair, in stored order.
    void fetchUnprocessed(const ImagesCallback& done);
    /// The received images of the frames wholly inside [start, end], ascending by time.
    void fetchUnprocessed(const ImagesCallback& done, std::uint64_t start, std::uint64_t end);
    /// The received images matching the list, in list order.
    void fetchUnprocessed(const std::vector<ImageMatch>& matches, const ImagesCallback& done);
    /// The processed images of every stored pair, in stored order.
    void fetchProcessed(const ImagesCallback& done);
    /// A copy of the store, taken on the cine thread once it has applied the freeze that
    /// `isFrozen` showed at the call: a request that overtakes a freeze's step waits for it.
    /// Waiting requests, and the clears and recording starts and ends asked after them, are
    /// done in the order asked.
    void copyFrames(const StoreCallback& done);
    /// One step on the cine thread: a live cine is cleared and a prospective capture begins,
    /// as `clear` and `captureProspectiveCine` do; a cine frozen or flagged frozen by then
    /// is left whole and `whenFrozen` gets a copy of it, as from `copyFrames`.
    void clearAndCapture(bool continuous, const ImagesCallback& done,
                         const CountdownCallback& countdown, const StoreCallback& whenFrozen);
    /// The number of the last `copyFrames` or `clearAndCapture` asked (0: none yet).
    std::uint64_t requestsAsked() const;
    /// Read-only: each of those requests' account, emitted on the cine thread as its step acts.
    StepSignal& stepSignal() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
