#pragma once

// Receive apodization curves ("apodization memories"): up to four half windows of 512
// weights each, position j at j × 0.0064 cm, in fixed point with 128 for 1.0.

#include "core/sequence/ApodizationInfo.h"
#include "core/table/ArrayTable.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov::table {

class Apodization final : public FixedTable<std::int16_t> {
public:
    static constexpr int maxCurves = 4;
    static constexpr int samplesPerCurve = 512;

    Apodization() : FixedTable<std::int16_t>(maxCurves * samplesPerCurve) {}

    /// One curve per entry in ascending name order; returns name to curve index.
    std::map<std::string, std::int32_t> build(const sequence::ApodizationSection& apod);
};

} // namespace qov::table
