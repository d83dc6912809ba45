/*
 * Declares four plain records for the Doppler side of a stream, which ImageInfo carries as
 * optional parts. Each is paired with a qovFields overload that gives its members their keys,
 * units and limits. The overloads take an unnamed pointer that only selects the record by its type
 * and is never read.
 */
#pragma once

// The Doppler parts of an image description: colour flow, spectral timing, Doppler audio
// and pulsed-wave acquisition.

#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/SequenceEnums.h"
#include "core/meta/Record.h"

#include <cstdint>
#include <tuple>

namespace qov {

struct ColorInfo {
    // Starts from a cast -1 instead of a named type; the key is required below, so a description
    // has to bring its own.
    CfiType type = static_cast<CfiType>(-1);
    double prf = 0.0;         ///< kHz
    double txFrequency = 0.0; ///< MHz
};

struct SpectralInfo {
    std::uint32_t prp = 0; ///< µs
    // ImageInfo::sweepTime multiplies this by the number of lines: 2000 µs over 500 lines make 1
    // s.
    std::uint32_t lrp = 0; ///< µs, between successive spectral lines
    sequence::DuplexMode mode = sequence::DuplexMode::duplex;
};

struct AudioInfo {
    std::uint8_t channels = 0;
    std::uint8_t bitsPerSample = 0;
    double samplingRate = 0.0; ///< Hz
};

struct PWDopplerInfo {
    double txFrequency = 0.0; ///< MHz
    std::uint32_t samplesBeforeFft = 0;
    double angleCorrect = 0.0; ///< degrees
};

inline auto qovFields(const ColorInfo*) {
    using namespace meta;
    using R = ColorInfo;
    return fields(field("type", &R::type).required(),
                  field("prf", &R::prf).required().unit(UnitType::kHz),
                  field("tx frequency", &R::txFrequency).required().unit(UnitType::MHz))
        .flow();
}

inline auto qovFields(const SpectralInfo*) {
    using namespace meta;
    using R = SpectralInfo;
    // The mode is the one key here not marked as required. Its default, duplex, makes
    // ImageInfo::sweepTime return none.
    return fields(field("prp", &R::prp).required().unit(UnitType::us),
                  field("lrp", &R::lrp).required().unit(UnitType::us), field("mode", &R::mode))
        .flow();
}

// The audio output handles interleaved stereo 16-bit samples only.
inline auto qovFields(const AudioInfo*) {
    using namespace meta;
    using R = AudioInfo;
    // Equal ends leave a single permitted value in each range. The struct's defaults of 0 lie
    // outside both, so an AudioInfo has to be filled in before it meets its own limits.
    return fields(field("channels", &R::channels).required().range(2, 2),
                  field("bits per sample", &R::bitsPerSample).required().range(16, 16),
                  field("sampling rate", &R::samplingRate).required().unit(UnitType::Hz))
        .flow();
}

inline auto qovFields(const PWDopplerInfo*) {
    using namespace meta;
    using R = PWDopplerInfo;
    return fields(field("tx frequency", &R::txFrequency).required().unit(UnitType::MHz),
                  field("samples before fft", &R::samplesBeforeFft).required(),
                  field("angle correct", &R::angleCorrect).unit(UnitType::degrees))
        .flow();
}

QOV_RECORD_EQUALITY(ColorInfo)

QOV_RECORD_EQUALITY(SpectralInfo)

QOV_RECORD_EQUALITY(AudioInfo)

QOV_RECORD_EQUALITY(PWDopplerInfo)

} // namespace qov
