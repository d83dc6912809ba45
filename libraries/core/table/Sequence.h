#pragma once

// The sequence memory: one record of 32-bit words per transmit/receive event of every
// enabled imaging configuration, repeats expanded, telling the front end how to fire,
// switch, amplify, record and beamform, and how long the event lasts.

#include "core/sequence/GainCurves.h"
#include "core/sequence/ProcessInfo.h"
#include "core/sequence/ReceiveInfo.h"
#include "core/sequence/SequenceInfo.h"
#include "core/sequence/TransmitInfo.h"
#include "core/table/ArrayTable.h"
#include "core/table/SequenceOutput.h"

#include <cstdint>
#include <map>
#include <string>

namespace qov {
struct Probe;
}

namespace qov::table {

using CurveIndices = std::map<std::string, std::int32_t>;

class Sequence final : public ArrayTable<std::uint32_t, 4> {
public:
    /// Rewrites the whole table from the enabled configurations of `imaging` and returns
    /// what each sequence produces. Throws std::runtime_error naming the offending item;
    /// the table then holds what was written before the failure.
    std::map<std::string, SequenceOutput>
    build(const sequence::ImagingSection& imaging,
          const std::map<std::string, sequence::SequenceInfo>& sequenceMap,
          const std::map<std::string, sequence::TransmitInfo>& transmitMap,
          const std::map<std::string, sequence::ReceiveInfo>& receiveMap,
          const sequence::LateralGainSection& lgcMap, const sequence::TgcMaxSection& tgcMaxMap,
          const CurveIndices& apodizationCurves, double setupSpeedOfSound,
          const CurveIndices& tgcCurves, const CurveIndices& dtgcCurves, const Probe& probe);
};

} // namespace qov::table
