#pragma once

// The cine's playback state as a Qt value ("qov::cine::PlaybackWrapper").

#include "core/wire/Playback.h"

#include <QMetaType>

namespace qov::cine {

struct PlaybackWrapper {
    PlaybackWrapper() = default;
    explicit PlaybackWrapper(const Playback& playback)
        : playing(playback.playing), start(playback.start), end(playback.end) {}

    Playback toPlayback() const { return Playback{playing, start, end}; }

    bool playing = false;
    boost::optional<std::uint64_t> start;
    boost::optional<std::uint64_t> end;
};

inline bool operator==(const PlaybackWrapper& a, const PlaybackWrapper& b) {
    return a.toPlayback() == b.toPlayback();
}
inline bool operator!=(const PlaybackWrapper& a, const PlaybackWrapper& b) {
    return !(a == b);
}

} // namespace qov::cine

Q_DECLARE_METATYPE(qov::cine::PlaybackWrapper)

namespace qov::cine {

/// Registers the wrapper under its qualified name for queued connections; safe to call more
/// than once and from any thread.
inline void registerPlaybackWrapper() {
    static const int id = qRegisterMetaType<PlaybackWrapper>("qov::cine::PlaybackWrapper");
    (void)id;
}

} // namespace qov::cine
