#include "core/table/Element.h"

#include "core/meta/Errors.h"
#include "core/probe/Probe.h"
#include "core/probe/ScannerGeometry.h"
#include "core/table/Rounding.h"
#include "core/table/Routing.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qov::table {

void Element::build(const Probe& probe) {
    std::fill(contents_.begin(), contents_.end(), std::int32_t{0});
    const int elements = probe.geometry.elements;
    if (elements < 1 || elements > slots) {
        throw makeRuntimeError("Invalid element count: ", elements, " (must be between 1 and ",
                               slots, ")");
    }
    const probe::ScannerGeometry geometry(probe);
    const ElementMap routes = elementMap(probe);
    const int rx = probe.capabilities.rxChannels;
    // Every slot is checked before any is written, so a refused probe leaves the table zero.
    std::vector<std::pair<std::size_t, std::pair<double, double>>> placed;
    placed.reserve(static_cast<std::size_t>(elements));
    for (int i = 0; i < elements; ++i) {
        const int channel = routes.receive.at(static_cast<std::size_t>(i)).channel;
        // A channel past its block would land on a slot of the next block's elements.
        if (rx > 0 && channel >= rx) {
            throw makeRuntimeError("Element ", i, " is mapped to channel ", channel, " beyond the ",
                                   rx, " channels");
        }
        // Blocks of rx-channels elements, each element at its receive channel in the block.
        const long long slot = (rx == 0 ? 0LL : static_cast<long long>(i / rx) * rx) + channel;
        if (channel < 0 || slot >= slots) {
            throw makeRuntimeError("Element ", i, " is mapped to channel ", slot, " beyond the ",
                                   slots, " channels");
        }
        placed.emplace_back(static_cast<std::size_t>(slot), geometry.elementPosition(i));
    }
    for (const auto& [slot, position] : placed) {
        contents_[2 * slot] = roundSaturated<std::int32_t>(position.first);
        contents_[2 * slot + 1] = roundSaturated<std::int32_t>(position.second);
    }
}

} // namespace qov::table
