#pragma once

// Reply of "get probe info": empty when the scanner has no probe to report.

#include "core/probe/Probe.h"

#include <boost/optional/optional.hpp>

namespace qov::comm {

struct MaybeProbe {
    boost::optional<Probe> probe;
};

bool operator==(const MaybeProbe& a, const MaybeProbe& b);
bool operator!=(const MaybeProbe& a, const MaybeProbe& b);

} // namespace qov::comm
