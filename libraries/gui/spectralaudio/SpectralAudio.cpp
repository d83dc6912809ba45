/*
 * Carries the audio blocks of spectrum images to a sink along two paths. A stream description must
 * come first: it makes and starts the sink, whose device both paths write to. While unfrozen,
 * newSpectrum() writes the blocks later than the last played time. While frozen and playing,
 * newFrame() starts a run, and step() writes one block and sets the timer that calls step() again,
 * up to the last image. Both paths share the player's frames and last played time.
 */
#include "gui/spectralaudio/SpectralAudio.h"

#include "core/image/FrameTag.h"
#include "core/log/Log.h"
#include "gui/audio/AudioDevice.h"
#include "gui/audio/AudioFormat.h"
#include "gui/spectralaudio/SpectralAudioPlayer.h"

#include <QIODevice>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace qov {

namespace {

using Images = std::vector<Image>;

bool earlier(const Image& image, std::uint64_t time) {
    return image.time() < time;
}

/// The first image later than `time`, or the first image when there is no time.
Images::const_iterator firstAfter(const Images& images, const std::optional<std::int64_t>& time) {
    if (!time) {
        return images.begin();
    }
    const auto t = static_cast<std::uint64_t>(*time);
    // Finds the first image not earlier than t, then steps over one at exactly t. With images at
    // 10, 20 and 30, t = 20 and t = 25 both give 30, and t = 30 gives the end.
    auto it = std::lower_bound(images.begin(), images.end(), t, earlier);
    if (it != images.end() && it->time() == t) {
        ++it;
    }
    return it;
}

// The audio description is looked up under the image's own stream id; an image without a map or
// without an entry counts as silent.
bool hasAudio(const Image& image) {
    const auto& map = image.infoMap();
    if (!map) {
        return false;
    }
    const auto entry = map->find(image.streamId());
    return entry != map->end() && entry->second.audio.has_value();
}

/// Writes the image's audio block as it came, in one call.
void playImageAudio(SpectralAudio::AudioPlayer& player, const Image& image) {
    // Set before the checks, so an image that cannot be played still counts as played and the next
    // search moves past it.
    player.lastPlayedTime = static_cast<std::int64_t>(image.time());
    if (!player.device || !image.tag() || !hasAudio(image)) {
        return;
    }
    const auto& samples = image.tag()->audio;
    const auto offered = static_cast<qint64>(samples.size() * sizeof(samples[0]));
    const qint64 written =
        player.device->write(reinterpret_cast<const char*>(samples.data()), offered);
    // The rest of a short block is not retried, since the last played time has already moved on. A
    // failed write returns -1 and is logged here too.
    if (written < offered) {
        QOV_LOG(error) << "Only able to write " << written << " of " << offered
                       << " bytes to audio driver";
    }
}

} // namespace

SpectralAudio::SpectralAudio(QObject* parent, std::shared_ptr<const process::IAudioDevice> device,
                             AudioSinkFactory makeSink)
    : QObject(parent), player_(std::make_unique<AudioPlayer>([this](AudioPlayer&) { step(); })),
      device_(device ? std::move(device) : std::make_shared<process::QtAudioDevice>()),
      makeSink_(makeSink ? std::move(makeSink) : [](const QAudioFormat& format) {
          return std::unique_ptr<AudioSink>(std::make_unique<QtAudioSink>(format));
      }) {}

SpectralAudio::~SpectralAudio() = default;

void SpectralAudio::newSpectrumInfo(ProbeWrapper probe) {
    info_ = std::move(probe);
    checkFormat();
}

// A description without spectrum audio leaves the current sink and run untouched.
void SpectralAudio::checkFormat() {
    const InfoMap::Entry* spectrum =
        info_.infoMap ? info_.infoMap->findType(DataType::pwSpectrum) : nullptr;
    if (!spectrum || !spectrum->second.audio) {
        return;
    }
    const QAudioFormat format = process::audioFormat(*spectrum->second.audio);
    if (!output_ || output_->format() != format) {
        // An unsupported format only causes a warning; the sink is made all the same.
        if (!device_->isFormatSupported(format)) {
            QOV_LOG(warn) << "Audio format with a sample size of " << format.sampleSize()
                          << ", a sampling rate of " << format.sampleRate() << ", and "
                          << format.channelCount() << " channels isn't supported. ";
        }
        // The old output's device goes with it.
        player_->device = nullptr;
        // The old sink is destroyed before the factory runs, so the two never exist side by side.
        output_.reset();
        output_ = makeSink_(format);
        player_->endRun();
    }
    // Covers both a sink just made and one that has stopped since. Starting yields the device to
    // write to, so the pointer must be taken anew each time.
    if (output_ && output_->state() == QAudio::StoppedState) {
        player_->device = output_->start();
        player_->endRun();
    }
}

void SpectralAudio::newSpectrum(ImageWrapper image) {
    AudioPlayer& p = *player_;
    p.frames = std::move(image.images);
    // The new list is stored even when frozen, because step() plays from it, but the run ends and
    // waits for the next newFrame().
    if (p.frozen) {
        p.endRun();
        return;
    }
    if (!p.frames || p.frames->empty()) {
        p.lastPlayedTime.reset();
        return;
    }
    const auto frames = p.frames; // kept while the blocks are written
    for (auto it = firstAfter(*frames, p.lastPlayedTime); it != frames->end(); ++it) {
        playImageAudio(p, *it);
    }
}

void SpectralAudio::newFrame(qulonglong start, qulonglong) {
    AudioPlayer& p = *player_;
    if (!p.frozen || !p.playing) {
        return;
    }
    if (!p.frames || p.frames->empty()) {
        p.endRun();
        return;
    }
    const auto at = std::lower_bound(p.frames->begin(), p.frames->end(),
                                     static_cast<std::uint64_t>(start), earlier);
    if (at == p.frames->end()) {
        return;
    }
    // With images at 1000 and 1010 and the latter played last, position 1005 finds 1010 and the
    // run goes on, while 995 finds 1000, a jump back that restarts it.
    if (p.lastPlayedTime && at->time() >= static_cast<std::uint64_t>(*p.lastPlayedTime)) {
        return; // the run under way continues
    }
    p.endRun();
    // Must follow endRun(), which clears this time. It makes step() search from the requested
    // position instead of from the first image.
    p.lastPlayedTime = static_cast<std::int64_t>(start);
    step();
}

void SpectralAudio::step() {
    AudioPlayer& p = *player_;
    if (!p.device || !p.frames || p.frames->empty() || !p.frozen || !p.playing) {
        return;
    }
    const auto frames = p.frames;
    const auto next = firstAfter(*frames, p.lastPlayedTime);
    if (next == frames->end()) {
        return;
    }
    playImageAudio(p, *next);
    // Takes effect only on the first block of a run; later blocks keep that anchor.
    p.anchorAt(static_cast<std::int64_t>(next->time()));
    if (std::next(next) == frames->end()) {
        p.endRun();
        return;
    }
    p.scheduleNext(static_cast<std::int64_t>(std::next(next)->time()));
}

// Ends the run even if the value is unchanged. As this clears the last played time, live sound
// resumes from the first image of the next list.
void SpectralAudio::setFrozen(bool freeze) {
    player_->frozen = freeze;
    player_->endRun();
}

void SpectralAudio::setPlayback(cine::PlaybackWrapper playback) {
    player_->playing = playback.playing;
    player_->endRun();
}

} // namespace qov

#include "moc_SpectralAudio.cpp"
