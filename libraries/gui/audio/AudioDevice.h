#pragma once

#include <QAudioDeviceInfo>
#include <QAudioFormat>

#include <memory>

namespace qov::process {

/// What the sampler asks of an audio output device; tests stand in for the hardware.
class IAudioDevice {
public:
    virtual ~IAudioDevice() = default;
    virtual bool isFormatSupported(const QAudioFormat& format) const = 0;
    virtual QAudioFormat nearestFormat(const QAudioFormat& format) const = 0;
};

/// A Qt output device. Without sound hardware Qt gives a null device, which supports
/// nothing and answers a format of rate -1.
class QtAudioDevice : public IAudioDevice {
public:
    /// The system's default output device at the time of the call.
    QtAudioDevice();
    explicit QtAudioDevice(QAudioDeviceInfo device);

    bool isFormatSupported(const QAudioFormat& format) const override;
    QAudioFormat nearestFormat(const QAudioFormat& format) const override;

private:
    QAudioDeviceInfo device_;
};

} // namespace qov::process
