#pragma once

// What the users of the cine subscribe through: live display, frozen display, scrolling
// and playback. Connecting is thread-safe and happens at once; slots run on the thread
// that emits (see Cine).

#include "core/cine/Types.h"
#include "core/enums/types/ImageEnums.h"
#include "core/wire/Playback.h"

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>

namespace qov {

class IScrollable {
public:
    using FramesSlot = std::function<void(int, const cine::FrameList&)>;

    virtual ~IScrollable() = default;
    /// The frame list to scroll through and the index to show.
    virtual boost::signals2::connection connectFrames(const FramesSlot& slot) const = 0;
    /// Shows the stored frame that starts at `time`.
    virtual void scroll(std::uint64_t time) = 0;
    /// Starts (play true) or stops a looping playback of the frames between the bounds.
    virtual void playback(bool play, const boost::optional<std::uint64_t>& start,
                          const boost::optional<std::uint64_t>& end) = 0;
};

class ILiveFrames {
public:
    using FrozenSlot = std::function<void(bool)>;
    using ImagesSlot = std::function<void(const cine::ImageSet&)>;

    virtual ~ILiveFrames() = default;
    virtual bool isFrozen() const = 0;
    virtual boost::signals2::connection connectFrozen(const FrozenSlot& slot) const = 0;
    /// Live sets of a context, or the images without one (none). std::runtime_error for a
    /// value that is not a context.
    virtual boost::signals2::connection connectImages(const boost::optional<ContextType>& context,
                                                      const ImagesSlot& slot) const = 0;
};

class IReplayFrames {
public:
    using FrameSlot = std::function<void(const cine::Frame&)>;
    using BoolSlot = std::function<void(bool)>;
    using ImagesSlot = std::function<void(const cine::ImageSet&)>;
    using InfoSlot = std::function<void(const cine::InfoPtr&)>;
    using PlaybackSlot = std::function<void(const cine::Playback&)>;

    virtual ~IReplayFrames() = default;
    virtual boost::signals2::connection connectFrame(const FrameSlot& slot) const = 0;
    virtual boost::signals2::connection connectHasSpectrum(const BoolSlot& slot) const = 0;
    /// The sets of the shown frame; "vibro" connects but is never emitted.
    virtual boost::signals2::connection connectReplayImages(ContextType context,
                                                            const ImagesSlot& slot) const = 0;
    /// Descriptions: every map received (none), or the one for a context's subscribers.
    virtual boost::signals2::connection connectInfo(const boost::optional<ContextType>& context,
                                                    const InfoSlot& slot) const = 0;
    virtual boost::signals2::connection connectPlayback(const PlaybackSlot& slot) const = 0;

    boost::signals2::connection connectImages(ContextType context, const ImagesSlot& slot) const {
        return connectReplayImages(context, slot);
    }
};

class IScrollableReplayFrames : public virtual IScrollable, public virtual IReplayFrames {};

} // namespace qov
