#pragma once

// Where the player's sound goes: a push-mode audio output of one format. The Qt output is
// the real one; tests stand in a sink that records what is written.

#include <QAudio>
#include <QAudioFormat>

#include <functional>
#include <memory>

class QAudioOutput;
class QIODevice;

namespace qov {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual QAudioFormat format() const = 0;
    virtual QAudio::State state() const = 0;
    /// Starts in push mode; the device that takes the samples, owned by the sink.
    virtual QIODevice* start() = 0;
};

/// Makes the sink of a format.
using AudioSinkFactory = std::function<std::unique_ptr<AudioSink>(const QAudioFormat&)>;

/// A QAudioOutput on the system's default output device, without parent.
class QtAudioSink : public AudioSink {
public:
    explicit QtAudioSink(const QAudioFormat& format);
    ~QtAudioSink() override;

    QAudioFormat format() const override;
    QAudio::State state() const override;
    QIODevice* start() override;

private:
    std::unique_ptr<QAudioOutput> output_;
};

} // namespace qov
