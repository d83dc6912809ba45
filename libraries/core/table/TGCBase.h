#pragma once

// Gain curves sampled once per microsecond of round-trip time, 256 samples per row, as
// 16-bit codes. The TGC and DTGC tables differ only in their limiter and code conversion,
// and in the DTGC table's growth to 16 rows on second-generation hardware.

#include "core/enums/types/DriverEnums.h"
#include "core/sequence/GainCurves.h"
#include "core/table/ArrayTable.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qov {
struct Probe;
struct UserControlsCalc;
} // namespace qov

namespace qov::table {

/// One curve point as the table samples it: gain in dB at a time in µs of round trip.
struct GainPoint {
    double gain = 0.0;
    double time = 0.0;
};

class TGCBase : public FixedTable<std::uint16_t> {
public:
    static constexpr int samplesPerCurve = 256;
    /// The limit passed to the limiter, in dB.
    static constexpr double gainLimit = 100.0;

    using Convert = std::uint16_t (*)(driver::HardwareVersion hardware, double gain);
    using Limit = double (*)(double gain, double limit);

    int maxCurves() const { return maxCurves_; }
    /// maxCurves × 256 codes; sample i of row r at 256 r + (i XOR 1).
    const std::vector<std::uint16_t>& codes() const { return contents_; }

    /// Fills row `row` from `points` (depths in mm), adding `added` when given.
    void fillCurve(driver::HardwareVersion hardware, const std::vector<sequence::TGCInfo>& points,
                   int row, const std::vector<GainPoint>* added, double lensOffset, double vsound,
                   double offset);

    /// Zeroes the table and fills one row per curve in ascending name order; the curves named
    /// in `selected` get the user's three-slider curve added when `controls` is given too.
    std::map<std::string, std::int32_t> buildCurves(const Probe& probe,
                                                    const sequence::TgcSection& curves,
                                                    const std::vector<std::string>* selected,
                                                    const UserControlsCalc* controls, double vsound,
                                                    double offset);

protected:
    TGCBase(Convert convert, Limit limit);

    int maxCurves_ = 8;
    Convert convert_;
    Limit limit_;
};

/// The gain at sample `i` of `points`; `cursor` starts at 0 for a row and only moves on.
double gainAt(const std::vector<GainPoint>& points, int i, std::size_t& cursor);

/// The TGC code of a gain: falling from 43253 to 22282 between 5 and 40 dB on "v2"
/// hardware, rising linearly from 0 at 0 dB to 32768 at 40 dB on any other.
std::uint16_t tgcMaxCode(driver::HardwareVersion hardware, double gain);

/// The DTGC code of a gain: 1024 × 10^(dB / 20), within 0 .. 65535.
std::uint16_t dtgcCode(double gain);

} // namespace qov::table
