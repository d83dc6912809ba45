#pragma once

// Plays the Doppler sound that travels with pulsed-wave spectrum images: live, each new
// block as soon as its image arrives; in frozen cine playback, block after block at the pace
// of the images' time stamps. Its slots are attached by name to the image hub's signals.

#include "gui/imageutilities/ImageWrapper.h"
#include "gui/imageutilities/PlaybackWrapper.h"
#include "gui/parameter/ProbeWrapper.h"
#include "gui/spectralaudio/AudioSink.h"

#include <QObject>

#include <memory>

namespace qov {

namespace process {
class IAudioDevice;
}

class SpectralAudio : public QObject {
    Q_OBJECT

public:
    struct AudioPlayer;
    /// The player's state under the name of its pacing role.
    using Pacing = AudioPlayer;

    /// Without a device the system's default output device answers the format check;
    /// without a factory sinks are Qt audio outputs.
    explicit SpectralAudio(QObject* parent = nullptr,
                           std::shared_ptr<const process::IAudioDevice> device = nullptr,
                           AudioSinkFactory makeSink = nullptr);
    ~SpectralAudio() override;

    /// The playback state, for inspection.
    const AudioPlayer& player() const { return *player_; }

public slots:
    /// The cine position during playback; `end` is not used.
    void newFrame(qulonglong start, qulonglong end);
    void newSpectrum(qov::ImageWrapper image);
    void newSpectrumInfo(qov::ProbeWrapper probe);
    void setFrozen(bool freeze);
    void setPlayback(qov::cine::PlaybackWrapper playback);

private:
    void checkFormat();
    void step();

    // Destroyed output first, then the playback state, then the description.
    ProbeWrapper info_;
    std::unique_ptr<AudioPlayer> player_;
    std::unique_ptr<AudioSink> output_;
    std::shared_ptr<const process::IAudioDevice> device_;
    AudioSinkFactory makeSink_;
};

} // namespace qov
