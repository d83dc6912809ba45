#pragma once

// What frame production reads: built by each rebuild of the simulated scanner and never
// changed afterwards, so pending timer ticks may keep an old one alive safely.

#include "core/image/Pool.h"
#include "core/probe/ScannerGeometry.h"
#include "core/simulator/FrameGenerator.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <memory>

namespace qov {

struct FrameGenerator::FrameState {
    Encoder encoder;
    /// The duplex output's mode when enabled, else 0 ("duplex").
    std::int32_t mode = 0;
    StreamList streams;
    boost::optional<probe::ScannerGeometry> geometry;
    boost::optional<geometry::Ellipse> ellipse;
    /// Processing block number → auto-gain flag of its "stream" step.
    std::map<std::uint32_t, std::uint8_t> autoGain;
    /// One pool per distinct frame size in bytes.
    std::map<std::uint64_t, std::shared_ptr<Pool>> pools;
    /// The processing table holds an "inject" step: recorded frames overlay the fill.
    bool inject = false;
    /// The descriptions refused for their frame size, by stream, this state's and those of
    /// the states before it: each is logged once, not on every rebuild.
    std::map<std::uint32_t, ImageInfo> oversize;
};

} // namespace qov
