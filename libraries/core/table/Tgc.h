#pragma once

// The time-gain-compensation curves of the analogue front end ("tgc memory"). The row of
// the curve that automatic gain replaces is remembered so that it can be rewritten alone.

#include "core/table/TGCBase.h"

namespace qov::table {

class TGC final : public TGCBase {
public:
    TGC();

    /// One row per `tgc` curve; the first name of `autoGainSel` that has a curve becomes the
    /// auto-gain row. Returns curve name to row.
    std::map<std::string, std::int32_t> build(double vsound, const Probe& probe,
                                              const sequence::TgcSection& tgc,
                                              const std::vector<std::string>& autoGainSel);

    /// Rewrites the auto-gain row from `points`; does nothing when there is none.
    void updateAutoGainCurve(const std::vector<sequence::TGCInfo>& points, double vsound);

    const std::vector<sequence::TGCInfo>& autoGainPoints() const { return autoGainPoints_; }
    int autoGainRow() const { return autoGainRow_; }
    driver::HardwareVersion hardware() const { return hardware_; }
    double lensOffset() const { return lensOffset_; }

private:
    std::vector<sequence::TGCInfo> autoGainPoints_;
    driver::HardwareVersion hardware_ = driver::HardwareVersion::v1;
    int autoGainRow_ = -1;
    double lensOffset_ = 0.0;
};

} // namespace qov::table
