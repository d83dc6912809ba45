/*
 * Stands in for the live and replay sources of images. A connect method attaches the slot to a
 * public signal, and a test then fires that signal directly, which calls the slots on the test's
 * own thread. The signals are mutable because the connect methods are const.
 */
#pragma once

// Cine interfaces for the image hub's tests and benchmark: each subscription is a plain
// signal that the test fires itself.

#include "core/cine/FrameInterfaces.h"

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>

namespace qov::test {

class FakeLive : public ILiveFrames {
public:
    // The flag and `frozenSignal` are independent: setting `frozen` calls no slot, so a test that
    // needs both sets the flag and fires the signal.
    bool isFrozen() const override { return frozen; }
    boost::signals2::connection connectFrozen(const FrozenSlot& slot) const override {
        return frozenSignal.connect(slot);
    }
    boost::signals2::connection connectImages(const boost::optional<ContextType>& context,
                                              const ImagesSlot& slot) const override {
        // Without a context the slot goes to `raw`. Both branches are lvalues of one type, so the
        // slot is attached to the stored signal itself; signals cannot be copied.
        return (context ? images[static_cast<int>(*context)] : raw).connect(slot);
    }

    bool frozen = false;
    mutable boost::signals2::signal<void(bool)> frozenSignal;
    mutable boost::signals2::signal<void(const cine::ImageSet&)> raw;
    // Keyed by the context's integer value. Indexing creates the signal on first use, so firing
    // one that nobody subscribed to is harmless.
    mutable std::map<int, boost::signals2::signal<void(const cine::ImageSet&)>> images;
};

class FakeReplay : public IScrollableReplayFrames {
public:
    boost::signals2::connection connectFrames(const FramesSlot& slot) const override {
        return frames.connect(slot);
    }
    // Scrolling and playback requests have no effect here: a test fires `frames` or
    // `playbackSignal` itself to show a result.
    void scroll(std::uint64_t) override {}
    void playback(bool, const boost::optional<std::uint64_t>&,
                  const boost::optional<std::uint64_t>&) override {}
    boost::signals2::connection connectFrame(const FrameSlot& slot) const override {
        return frame.connect(slot);
    }
    boost::signals2::connection connectHasSpectrum(const BoolSlot& slot) const override {
        return hasSpectrum.connect(slot);
    }
    boost::signals2::connection connectReplayImages(ContextType context,
                                                    const ImagesSlot& slot) const override {
        return images[static_cast<int>(context)].connect(slot);
    }
    boost::signals2::connection connectInfo(const boost::optional<ContextType>& context,
                                            const InfoSlot& slot) const override {
        // There is no signal for descriptions without a context, so such a subscription throws and
        // shows up in the test.
        if (!context) {
            throw std::logic_error("the hub subscribes to descriptions by context");
        }
        return info[static_cast<int>(*context)].connect(slot);
    }
    boost::signals2::connection connectPlayback(const PlaybackSlot& slot) const override {
        return playbackSignal.connect(slot);
    }

    mutable boost::signals2::signal<void(int, const cine::FrameList&)> frames;
    mutable boost::signals2::signal<void(const cine::Frame&)> frame;
    mutable boost::signals2::signal<void(bool)> hasSpectrum;
    mutable std::map<int, boost::signals2::signal<void(const cine::ImageSet&)>> images;
    mutable std::map<int, boost::signals2::signal<void(const cine::InfoPtr&)>> info;
    mutable boost::signals2::signal<void(const cine::Playback&)> playbackSignal;
};

} // namespace qov::test
