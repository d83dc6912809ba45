#pragma once

#include "core/enums/Declare.h"

namespace qov::sequence {

// The hardware table builders act on these numbers (process records, apodization windows),
// so the order of the rows is part of the scanner format as much as the names are.

// clang-format off

/// The window shape of an apodization curve.
QOV_ENUM(ApodizationType,
    ((hamming, "hamming"))
    ((hanning, "hanning"))
    ((rectangular, "rectangular"))
    ((zero, "zero"))
    ((ones, "ones"))
    ((triangular, "triangular")))

/// The duplex mode of a spectral Doppler acquisition.
QOV_ENUM(DuplexMode,
    ((duplex, "duplex"))
    ((mono, "mono"))
    ((bimage, "bimage")))

/// The receive focusing.
QOV_ENUM(FocusType,
    ((none, "none"))
    ((dynamic, "dynamic"))
    ((fixed, "fixed")))

/// Input and output sample formats of line formation with their bit widths, input first.
QOV_ENUM(IoType,
    ((iq16env8, "iq16env8"))
    ((rf32rf16, "rf32rf16"))
    ((iq16i16, "iq16i16"))
    ((iq16q16, "iq16q16"))
    ((iq16iq16, "iq16iq16"))
    ((env8env8, "env8env8"))
    ((none, "none")))

/// The data a frame or sequence delivers.
QOV_ENUM(OutputType,
    ((iq, "IQ"))
    ((rf, "RF")))

/// The kind of one step of an image-processing chain; not in the order of the script's sections.
QOV_ENUM(ProcessType,
    ((lineformation, "lineformation"))
    ((sasb, "sasb"))
    ((envlog, "envlog"))
    ((enhance, "enhance"))
    ((edge, "edge"))
    ((gamma, "gamma"))
    ((scurve, "scurve"))
    ((scale, "scale"))
    ((persist, "persist"))
    ((compress, "compress"))
    ((stream, "stream"))
    ((autogain, "autogain"))
    ((autocontact, "autocontact"))
    ((automotion, "automotion"))
    ((autohr, "autohr"))
    ((flashsuppress, "flashsuppress"))
    ((cfilf, "cfilf"))
    ((cfiwfac, "cfiwfac"))
    ((cfiproc, "cfiproc"))
    ((cfienhance, "cfienhance"))
    ((pwwf, "pwwf"))
    ((pwfft, "pwfft"))
    ((vibro, "vibro"))
    ((strain, "strain"))
    ((spatialfilter, "spatialfilter"))
    ((needle, "needle"))
    ((rawdata, "rawdata"))
    ((imagebuffer, "imagebuffer"))
    ((inject, "inject"))
    ((match, "match"))
    ((elements, "elements"))
    ((noise, "noise"))
    ((plugin, "plugin")))

/// The data a spatial filter block works on.
QOV_ENUM(SpatialDataType,
    ((gray, "gray"))
    ((velocity, "velocity")))

/// The filter of a spatial filter block.
QOV_ENUM(SpatialFilterType,
    ((median, "median"))
    ((mean, "mean"))
    ((gaussian, "gaussian"))
    ((laplacianOfGaussian, "LoG"))
    ((unsharp, "unsharp"))
    ((lineToLine, "lineToLine")))

/// The processing mode of a vibro block.
QOV_ENUM(VibroMode,
    ((spectrum, "spectrum"))
    ((motion, "motion"))
    ((wave, "wave")))

// clang-format on

} // namespace qov::sequence
