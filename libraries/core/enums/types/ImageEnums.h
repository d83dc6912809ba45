#pragma once

#include "core/enums/Declare.h"

namespace qov {

// clang-format off

/// The colour-flow quantity that a colour processing step works on or a colour image shows.
QOV_ENUM(CfiType,
    ((velocity, "velocity"))
    ((power, "power"))
    ((variance, "variance"))
    ((clutter, "clutter")))

/// How the frames of an image stream are compressed.
QOV_ENUM(CompressionType,
    ((none, "none"))
    ((jpeg, "jpeg"))
    ((png, "png")))

/// The imaging context that an image set belongs to.
QOV_ENUM(ContextType,
    ((bColor, "B/Color"))
    ((spectrum, "spectrum"))
    ((vibro, "vibro")))

/// The kind of data that an image stream carries.
QOV_ENUM(DataType,
    ((bPreScan, "B pre-scan"))
    ((bPostScan, "B post-scan"))
    ((needlePreScan, "needle pre-scan"))
    ((colorPreScan, "color pre-scan"))
    ((mPreScan, "M pre-scan"))
    ((pwSpectrum, "PW spectrum"))
    ((vibroElastographyImage, "Vibro elastography image"))
    ((strainPreScan, "strain pre-scan"))
    ((elementPreScan, "element pre-scan"))
    ((rf, "RF"))
    ((i, "I"))
    ((q, "Q"))
    ((iq, "IQ")))

// clang-format on

} // namespace qov
