#pragma once

// The digital gain curves ("dtgc memory"), with the user's three-slider curve added to the
// curves the script selects. Second-generation hardware holds 16 rows: the table grows
// once and keeps that size.

#include "core/table/TGCBase.h"

namespace qov::table {

class DTGC final : public TGCBase {
public:
    DTGC();

    /// One row per `dtgc` curve, 608 receive clocks later than the same TGC point; the
    /// curves named in `sliderTgcSel` get the slider curve of `controls`. Returns curve name
    /// to row.
    std::map<std::string, std::int32_t> build(double vsound, const Probe& probe,
                                              const sequence::TgcSection& dtgc,
                                              const std::vector<std::string>& sliderTgcSel,
                                              const UserControlsCalc& controls);
};

} // namespace qov::table
