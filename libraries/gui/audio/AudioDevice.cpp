/*
 * Passes the sampler's two format questions to one Qt device, fixed at construction, so a later
 * change of the system's default output does not switch devices.
 */
#include "gui/audio/AudioDevice.h"

#include <utility>

namespace qov::process {

QtAudioDevice::QtAudioDevice() : device_(QAudioDeviceInfo::defaultOutputDevice()) {}

QtAudioDevice::QtAudioDevice(QAudioDeviceInfo device) : device_(std::move(device)) {}

bool QtAudioDevice::isFormatSupported(const QAudioFormat& format) const {
    return device_.isFormatSupported(format);
}

QAudioFormat QtAudioDevice::nearestFormat(const QAudioFormat& format) const {
    return device_.nearestFormat(format);
}

} // namespace qov::process
