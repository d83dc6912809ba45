#pragma once

// The frame road from a facade (`Core` or `ReadOnly`) to the cine: images and their
// descriptions through the processors into the cine.

#include "core/cine/Cine.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/processing/Processors.h"

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace qov {

/// Feeds the producer's images and info maps through the processors into the cine. The
/// caller keeps processors and cine alive for as long as the connections.
template <class Producer>
void linkProducer(std::vector<boost::signals2::scoped_connection>& connections, Producer& producer,
                  Processors& processors, Cine& cine) {
    connections.emplace_back(producer.imageSignal().connect(
        [&processors, &cine](const std::shared_ptr<const Image>& image) {
            processors.process(image,
                               [received = image, &cine](const std::shared_ptr<const Image>& done) {
                                   cine.addImage(received, done);
                               });
        }));
    connections.emplace_back(producer.infoMapSignal().connect(
        [&processors, &cine](const std::shared_ptr<const InfoMap>& map) {
            processors.setInfo(
                map, [&cine](const std::shared_ptr<const InfoMap>& done) { cine.setInfo(done); });
        }));
}

} // namespace qov
