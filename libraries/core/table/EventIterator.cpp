/*
 * Walks a sequence's events with its repeats expanded, without storing the copies. Each repeat
 * covers the next run of events, starting at event 0, and events after the last run are visited
 * once. The position is an event index, a repeat index and a copy number; stored() gives the event
 * as written, while dereferencing shifts it for the copy. The walk relies on the conditions that
 * checkRepeats enforces.
 */
#include "core/table/EventIterator.h"

#include "core/meta/Errors.h"
#include "core/sequence/SequenceInfo.h"

#include <algorithm>
#include <tuple>

namespace qov::table {

namespace {

std::size_t countBefore(const sequence::SequenceInfo& sequence, std::size_t repeat) {
    std::size_t sum = 0;
    for (std::size_t r = 0; r < repeat; ++r) {
        sum += sequence.repeat[r].count;
    }
    return sum;
}

template <typename Point>
bool byPosition(const Point& a, const Point& b) {
    return a.a < b.a;
}

template <typename Point>
double interpolate(const std::vector<Point>& points, double position) {
    if (points.empty()) {
        return 0.0;
    }
    // The binary search needs ascending positions. Sorting a copy leaves the caller's curve alone,
    // and the stable sort keeps points at equal positions in their given order.
    if (!std::is_sorted(points.begin(), points.end(), byPosition<Point>)) {
        std::vector<Point> sorted = points;
        std::stable_sort(sorted.begin(), sorted.end(), byPosition<Point>);
        return interpolate(sorted, position);
    }
    // Finds the first point strictly beyond the position, so next->a - low.a cannot be 0 even with
    // duplicate positions. Between (0, 1) and (10, 3), position 5 gives 2; outside the curve the
    // end values hold.
    const auto next =
        std::upper_bound(points.begin(), points.end(), position,
                         [](double value, const Point& point) { return value < point.a; });
    if (next == points.begin()) {
        return points.front().v;
    }
    if (next == points.end()) {
        return points.back().v;
    }
    const Point& low = *(next - 1);
    return low.v + (next->v - low.v) * (position - low.a) / (next->a - low.a);
}

} // namespace

EventIterator EventIterator::begin(const sequence::SequenceInfo& sequence) {
    return {sequence, 0, 0, 0};
}

// Must equal the state that operator++ reaches after the last event, because operator== compares
// all the indices.
EventIterator EventIterator::end(const sequence::SequenceInfo& sequence) {
    return {sequence, sequence.repeat.size(), 0, sequence.events.size()};
}

sequence::EventInfo EventIterator::operator*() const {
    sequence::EventInfo event = stored();
    std::tie(event.el, event.angle) = placement();
    return event;
}

const sequence::EventInfo& EventIterator::stored() const {
    return sequence_->events.at(event_);
}

std::pair<double, double> EventIterator::placement() const {
    const sequence::EventInfo& event = stored();
    double el = event.el;
    double angle = event.angle;
    // Copy 2 with an element offset of 4 is moved by 8; copy 0 and events past the repeats are not
    // moved.
    if (repeat_ < sequence_->repeat.size()) {
        const auto& instruction = sequence_->repeat[repeat_];
        el += static_cast<double>(copy_) * instruction.elementOffset;
        angle += static_cast<double>(copy_) * instruction.angleOffset;
    }
    return {el, angle};
}

// With 5 events and a repeat of count 2, times 3, the order is 0 1 0 1 0 1 2 3 4.
EventIterator& EventIterator::operator++() {
    ++event_;
    while (repeat_ < sequence_->repeat.size()) {
        const auto& instruction = sequence_->repeat[repeat_];
        const std::size_t start = countBefore(*sequence_, repeat_);
        if (event_ != start + instruction.count) {
            break;
        }
        ++copy_;
        if (copy_ < instruction.times) {
            event_ = start;
            break;
        }
        // The loop then tests the next repeat, which starts at the current event.
        ++repeat_;
        copy_ = 0;
    }
    return *this;
}

bool EventIterator::operator==(const EventIterator& other) const {
    return sequence_ == other.sequence_ && repeat_ == other.repeat_ && copy_ == other.copy_ &&
           event_ == other.event_;
}

std::size_t eventCount(const sequence::SequenceInfo& sequence) {
    std::size_t count = sequence.events.size();
    for (const auto& instruction : sequence.repeat) {
        // The stored events already include one copy, so it is taken off: 5 + 2 * 3 - 2 = 9.
        count += std::size_t{instruction.count} * instruction.times - instruction.count;
    }
    return count;
}

void checkRepeats(const std::string& name, const sequence::SequenceInfo& sequence) {
    std::size_t covered = 0;
    for (const auto& instruction : sequence.repeat) {
        // Runs follow one another, so their summed counts must stay within the events.
        covered += instruction.count;
        if (instruction.count == 0 || instruction.times == 0 || covered > sequence.events.size()) {
            throw makeRuntimeError("Sequence '", name, "' has a repeat (count ", instruction.count,
                                   ", times ", instruction.times, ") that does not fit its ",
                                   sequence.events.size(), " events");
        }
    }
}

double curveValue(const std::vector<sequence::LateralGainInfo>& curve, double position) {
    return interpolate(curve, position);
}

double curveValue(const std::vector<sequence::TgcMaxInfo>& curve, double position) {
    return interpolate(curve, position);
}

} // namespace qov::table
