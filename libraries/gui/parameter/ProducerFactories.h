#pragma once

// Producers of the display flip and the view depth, for the objects that own those values.

#include "core/display/ViewDepth.h"
#include "core/enums/types/FlipEnums.h"
#include "core/parameter/Notifier.h"

#include <boost/optional/optional.hpp>

#include <functional>
#include <memory>

namespace qov::parameter {

/// "b/color flip", kept as the name of the flip; a name read back that is no flip throws.
std::shared_ptr<Notifier>
makeFlipProducer(std::function<Flip()> produce,
                 std::function<void(const boost::optional<Flip>&)> consume);
/// "view depth" in cm.
std::shared_ptr<Notifier>
makeViewDepthProducer(std::function<ViewDepth()> produce,
                      std::function<void(const boost::optional<ViewDepth>&)> consume);

} // namespace qov::parameter
