#pragma once

// Context transforms by kind, and the context list the library carries built in.

#include "core/enums/types/ParameterEnums.h"
#include "core/parameter/ContextInfo.h"
#include "core/parameter/Notifier.h"

#include <memory>
#include <string>
#include <vector>

namespace qov::parameter {

/// The transform of `kind` with `prefixes` (empty, or output then inputs); an empty pointer
/// for a kind it does not know. A prefix list of the wrong length throws.
std::shared_ptr<Notifier> makeTransform(ContextTransform kind,
                                        const std::vector<std::string>& prefixes);

/// Every context, in order, with the scan conversion of the display, the sequence regions of
/// the colour, M, PW, vibro and strain modes, and the B sampling rate.
std::vector<ContextInfo> defaultContexts();

} // namespace qov::parameter
