#pragma once

// The events of one sequence as they are played: repeat instructions replay consecutive
// groups of stored events, copy c shifted by c times the instruction's offsets.

#include "core/sequence/EventInfo.h"
#include "core/sequence/GainCurves.h"

#include <cstddef>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace qov::sequence {
struct SequenceInfo;
}

namespace qov::table {

class EventIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = sequence::EventInfo;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = sequence::EventInfo;

    static EventIterator begin(const sequence::SequenceInfo& sequence);
    static EventIterator end(const sequence::SequenceInfo& sequence);

    /// A copy of the stored event, moved by its copy's offsets.
    sequence::EventInfo operator*() const;

    /// The stored event this position replays, unmoved, and its index among the stored ones.
    const sequence::EventInfo& stored() const;
    std::size_t storedIndex() const { return event_; }
    /// The moved element position and angle of `operator*`, without copying the event.
    std::pair<double, double> placement() const;
    EventIterator& operator++();

    bool operator==(const EventIterator& other) const;
    bool operator!=(const EventIterator& other) const { return !(*this == other); }

private:
    EventIterator(const sequence::SequenceInfo& sequence, std::size_t repeat, std::size_t copy,
                  std::size_t event)
        : sequence_(&sequence), repeat_(repeat), copy_(copy), event_(event) {}

    const sequence::SequenceInfo* sequence_;
    std::size_t repeat_;
    std::size_t copy_;
    std::size_t event_;
};

/// Events played: repeats expanded. Call after `checkRepeats`.
std::size_t eventCount(const sequence::SequenceInfo& sequence);

/// Refuses instructions that replay nothing (count or times 0) or reach past the events:
/// the walk would not end or would not match the count.
void checkRepeats(const std::string& name, const sequence::SequenceInfo& sequence);

/// The value of a curve of (value, angle) points at `position`: interpolated between
/// neighbours, held beyond the ends; 0 for an empty curve.
double curveValue(const std::vector<sequence::LateralGainInfo>& curve, double position);
double curveValue(const std::vector<sequence::TgcMaxInfo>& curve, double position);

} // namespace qov::table
