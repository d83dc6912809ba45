#pragma once

// The playback state of the spectral audio player. While the cine plays frozen spectral
// frames, their audio is written one frame at a time, each when its recorded time comes,
// measured from the frame that started the run.

#include "core/image/Image.h"
#include "gui/spectralaudio/SpectralAudio.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qov {

struct SpectralAudio::AudioPlayer {
    /// The player's playback step, run on each timeout of the timer.
    using Step = std::function<void(AudioPlayer&)>;

    /// A single-shot precise timer whose timeout runs `step` on this record, on the thread
    /// that owns the timer.
    explicit AudioPlayer(Step step);
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    /// Milliseconds from now until `nextTime` is due, the run having started at `anchor`
    /// `elapsed` nanoseconds ago: 0 when it is already due; rounded to the nearest, ties to
    /// even. Times in nanoseconds, compared as unsigned 64-bit numbers.
    static int delayMs(std::int64_t anchor, std::int64_t elapsed, std::int64_t nextTime) noexcept;

    /// Starts the run at this frame's time unless it is already running.
    void anchorAt(std::int64_t frameTime);
    /// Starts the timer for the frame due at `nextTime`. Needs a running run.
    void scheduleNext(std::int64_t nextTime);
    /// Ends the run: both times cleared, the clock invalid, the timer stopped.
    void endRun();

    QTimer timer;
    QElapsedTimer clock;
    std::optional<std::int64_t> anchorTime;
    std::optional<std::int64_t> lastPlayedTime;
    /// The audio output's device while it plays; not owned.
    QIODevice* device = nullptr;
    /// In time order.
    std::shared_ptr<const std::vector<Image>> frames;
    bool frozen = false;
    bool playing = false;
};

} // namespace qov
