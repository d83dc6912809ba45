/*
 * Keeps the timing of a playback run. An anchor pairs a frame's recorded time with a clock started
 * at that moment, and each delay is worked out from this pair, so a late timeout does not push
 * back the frames after it. anchorAt() has to come before scheduleNext(), and endRun() must clear
 * the anchor before a new one can be set.
 */
#include "gui/spectralaudio/SpectralAudioPlayer.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace qov {

SpectralAudio::AudioPlayer::AudioPlayer(Step step) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(
        &timer, &QTimer::timeout, &timer,
        [this, step = std::move(step)] {
            if (step) {
                step(*this);
            }
        },
        Qt::DirectConnection);
}

int SpectralAudio::AudioPlayer::delayMs(std::int64_t anchor, std::int64_t elapsed,
                                        std::int64_t nextTime) noexcept {
    const std::uint64_t now =
        static_cast<std::uint64_t>(anchor) + static_cast<std::uint64_t>(elapsed);
    // Raising the due time to at least now keeps the unsigned subtraction from wrapping for an
    // overdue frame.
    const std::uint64_t wait = std::max(static_cast<std::uint64_t>(nextTime), now) - now;
    constexpr std::uint64_t nsPerMs = 1000000;
    std::uint64_t ms = wait / nsPerMs;
    const std::uint64_t rest = wait % nsPerMs;
    // 2500000 ns gives 2 with a rest of exactly half, and 2 is even, so it stays; 3500000 ns gives
    // 3, which is odd and becomes 4.
    if (rest > nsPerMs / 2 || (rest == nsPerMs / 2 && ms % 2 == 1)) {
        ++ms;
    }
    return static_cast<int>(std::min<std::uint64_t>(ms, std::numeric_limits<int>::max()));
}

void SpectralAudio::AudioPlayer::anchorAt(std::int64_t frameTime) {
    if (anchorTime && clock.isValid()) {
        return;
    }
    anchorTime = frameTime;
    clock.start();
}

void SpectralAudio::AudioPlayer::scheduleNext(std::int64_t nextTime) {
    if (!anchorTime || !clock.isValid()) {
        return;
    }
    timer.start(delayMs(*anchorTime, clock.nsecsElapsed(), nextTime));
}

void SpectralAudio::AudioPlayer::endRun() {
    anchorTime.reset();
    lastPlayedTime.reset();
    clock.invalidate();
    timer.stop();
}

} // namespace qov
