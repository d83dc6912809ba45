#pragma once

// The colour-flow clutter filter ("wallfilter memory"): a 16 × 16 matrix in Q14 that turns
// an ensemble of N samples into N filtered ones, derived from an IIR design with its
// start-up transient projected out.

#include "core/sequence/ColourDoppler.h"
#include "core/table/ArrayTable.h"

#include <Eigen/Dense>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qov::table {

class WallFilter final : public FixedTable<std::int16_t> {
public:
    static constexpr int maxSize = 16;

    WallFilter() : FixedTable<std::int16_t>(maxSize * maxSize) {}

    /// Designs the filter of the entry with the smallest id; returns {id -> 0}, or nothing
    /// (and a zero matrix) for an empty section.
    std::map<std::string, std::int32_t> build(const sequence::CfiWfAcSection& cfiwfac);
    /// Generates the matrix again from the stored settings; false while none are stored.
    bool rebuild();
    /// Generates the matrix with another cutoff; false outside 0 .. prf / 2.
    bool setCutoff(double frequency);

    const sequence::CfiWfAcInfo& settings() const { return settings_; }
    std::int32_t index() const { return index_; }

private:
    void generate(double cutoff);

    sequence::CfiWfAcInfo settings_{};
    std::int32_t index_ = -1;
};

/// Filter type of designIir: low-pass (cutoff f2), high-pass (cutoff f1), band-pass.
enum class IirType { lowPass = 0, highPass = 1, bandPass = 2 };
/// Prototype of designIir: Butterworth, or Chebyshev type I with a passband ripple in dB.
enum class IirMethod { butterworth = 0, chebyshev = 1 };

/// Numerator and denominator of a digital IIR filter, a[0] = 1, peak gain 0 dB.
struct IirCoefficients {
    std::vector<double> b;
    std::vector<double> a;
};

/// Designs an IIR filter of order `order` at sampling rate `fs`. Throws "Unknown IIR filter
/// type: " or "Unknown IIR filter method: ".
IirCoefficients designIir(int order, int type, int method, double fs, double f1, double f2,
                          double ripple);

/// The N × N matrix that filters an ensemble of N samples with that design, its free
/// response projected out.
Eigen::MatrixXd wallFilterMatrix(int order, int ensemble, int type, int method, double fs,
                                 double f1, double f2, double ripple);

} // namespace qov::table
