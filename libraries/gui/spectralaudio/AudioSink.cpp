/*
 * Implements the sink on a QAudioOutput by passing each call straight to it.
 */
#include "gui/spectralaudio/AudioSink.h"

#include <QAudioOutput>

namespace qov {

QtAudioSink::QtAudioSink(const QAudioFormat& format)
    : output_(std::make_unique<QAudioOutput>(format)) {}

// Defined here because deleting the output needs the complete QAudioOutput type, which the header
// only declares.
QtAudioSink::~QtAudioSink() = default;

QAudioFormat QtAudioSink::format() const {
    return output_->format();
}

QAudio::State QtAudioSink::state() const {
    return output_->state();
}

QIODevice* QtAudioSink::start() {
    return output_->start();
}

} // namespace qov
