#pragma once

#include "core/enums/Declare.h"

namespace qov::parameter {

// clang-format off

/// A set of parameters with its own definitions.
QOV_ENUM(Context,
    ((main, "main"))
    ((listen, "listen"))
    ((reviewVideo, "review video")))

/// The kind of value a parameter holds.
QOV_ENUM(Type,
    ((string, "string"))
    ((quantity, "quantity"))
    ((boolean, "boolean")))

/// The transform that derives one parameter record from others when a context is built.
QOV_ENUM(ContextTransform,
    ((viewportToScanConvert, "viewport to scan convert"))
    ((prescanToSequence, "prescan to sequence"))
    ((metricsToRoi, "metrics to roi"))
    ((decimationToSamplingRate, "decimation to sampling rate")))

/// A scanner parameter that is sent on its own as one parameter value.
QOV_ENUM(Param,
    ((vibro, "vibro"))
    ((shutdown, "shutdown")))

// clang-format on

} // namespace qov::parameter
