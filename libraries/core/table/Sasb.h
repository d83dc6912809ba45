#pragma once

// Synthetic-aperture beamforming coefficients ("sasb memory"): for each of up to 1024 sample
// depths, which sample of each of 32 neighbouring lines to take, its weight and the phase
// rotation to apply, around a virtual source at the transmit focus.

#include "core/sequence/SasbInfo.h"
#include "core/table/ArrayTable.h"

#include <cstdint>

namespace qov {
struct ImageInfo;
struct Probe;
} // namespace qov

namespace qov::table {

struct SequenceOutput;

class Sasb final : public FixedTable<std::int16_t> {
public:
    static constexpr int records = 1024;
    static constexpr int slots = 32;
    static constexpr int recordValues = 4 * slots;

    Sasb() : FixedTable<std::int16_t>(records * recordValues) {}

    /// Rewrites the table for the image at the processing chain's `sasb` step, its sequence
    /// output, the script's `sasb` section (the smallest id counts) and the probe. Throws
    /// when the section is empty.
    void build(const ImageInfo& image, const SequenceOutput& sequence,
               const sequence::SasbSection& sasb, const Probe& probe);
};

} // namespace qov::table
