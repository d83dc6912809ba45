#pragma once

// The signals that the simulated driver owns and lends to its simulated scanner, which
// emits on some of them and listens to others. They outlive the scanner.

#include "core/driver/Signals.h"
#include "core/simulator/Ellipse.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <vector>

namespace qov::driver {

struct LentSignals {
    /// The scanner's own freeze input; the driver's freeze signal is another object.
    FreezeSignal freeze;
    ButtonSignal button;
    UserFunctionSignal userFunction;
    Signal<bool, bool, std::uint16_t, std::uint16_t> flags;
    Signal<bool> flag;
    ShutdownSignal shutdown;
    Signal<const std::vector<std::uint32_t>&> streamSelection;
    DebugMessageSignal debugMessage;
    TestResultSignal testResult;
    CalibrationSignal calibration;
    Signal<const boost::optional<geometry::Ellipse>&> ellipse;
};

} // namespace qov::driver
