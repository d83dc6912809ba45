/*
 * Builds the producers of display flip and view depth from a getter and a consumer callback. Both
 * callbacks are moved into the producer, which is returned as a plain Notifier.
 */
#include "gui/parameter/ProducerFactories.h"

#include "core/parameter/detail/ProducerImpl.h"
#include "gui/parameter/detail/EnumProducer.h"

#include <utility>

namespace qov::parameter {

std::shared_ptr<Notifier>
makeFlipProducer(std::function<Flip()> produce,
                 std::function<void(const boost::optional<Flip>&)> consume) {
    return std::make_shared<detail::EnumProducer<Flip>>("b/color flip", std::move(produce),
                                                        std::move(consume));
}

// View depth goes through the general ProducerImpl, not the enumeration producer that the flip
// needs.
std::shared_ptr<Notifier>
makeViewDepthProducer(std::function<ViewDepth()> produce,
                      std::function<void(const boost::optional<ViewDepth>&)> consume) {
    return std::make_shared<detail::ProducerImpl<ViewDepth>>(std::move(produce), std::move(consume),
                                                             "", nullptr);
}

} // namespace qov::parameter
