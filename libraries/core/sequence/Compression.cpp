#include "core/sequence/Compression.h"

#include "core/meta/Errors.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace qov::sequence {

namespace {

constexpr std::size_t longestPattern = 6;
constexpr double stepTolerance = 1e-6;

struct Pattern {
    std::size_t length = 0;
    std::size_t copies = 0;
    double elementStep = 0.0;
    double angleStep = 0.0;
};

bool stepMatches(const EventInfo& from, const EventInfo& to, const Pattern& pattern) {
    return std::fabs((to.el - from.el) - pattern.elementStep) <= stepTolerance &&
           std::fabs((to.angle - from.angle) - pattern.angleStep) <= stepTolerance;
}

/// The shortest pattern starting at `first` whose copies cover more than two events, or
/// one of length 0. `remaining` events, `first` included, are left to look at.
Pattern findPattern(const EventInfo* first, std::size_t remaining) {
    for (std::size_t length = 1; length <= longestPattern && 2 * length <= remaining; ++length) {
        if (!equalExceptPosition(first[length], first[0])) {
            continue;
        }
        Pattern pattern;
        pattern.length = length;
        pattern.elementStep = first[length].el - first[0].el;
        pattern.angleStep = first[length].angle - first[0].angle;
        const std::size_t bound = remaining / length;
        for (std::size_t copy = 1; copy < bound; ++copy) {
            const EventInfo* previous = first + (copy - 1) * length;
            const EventInfo* current = previous + length;
            bool matches = true;
            for (std::size_t l = 0; l < length && matches; ++l) {
                matches = equalExceptPosition(current[l], previous[l]) &&
                          stepMatches(previous[l], current[l], pattern);
            }
            if (!matches) {
                break;
            }
            pattern.copies = copy + 1;
        }
        if (length * pattern.copies > 2) {
            return pattern;
        }
    }
    return {};
}

} // namespace

bool equalExceptPosition(const EventInfo& a, const EventInfo& b) {
    // Cheap fields first: most events that differ do so in a number or a flag.
    return a.rxApertureOffset == b.rxApertureOffset && a.txApertureOffset == b.txApertureOffset &&
           a.decimLPFID == b.decimLPFID && a.sync == b.sync && a.sldma == b.sldma &&
           a.blank == b.blank && a.cw == b.cw && a.lineDuration == b.lineDuration && a.tx == b.tx &&
           a.tgc == b.tgc && a.rx == b.rx;
}

void compressRepeatingEvents(SequenceInfo& sequence) {
    std::vector<EventInfo>& events = sequence.events;
    if (!sequence.repeat.empty()) {
        throw makeRuntimeError("The sequence with ", events.size(),
                               " events already contains instructions for repeating events");
    }
    // Compaction over the same vector: [0, write) holds the events kept so far, [read, end)
    // those not yet looked at; the copies a pattern replaces are skipped, never erased one
    // run at a time, so the cost stays linear in the length of the list.
    const std::size_t total = events.size();
    std::size_t write = 0;
    std::size_t read = 0;
    std::size_t covered = 0; // kept events that an instruction already describes
    const auto keep = [&](std::size_t count) {
        for (std::size_t i = 0; i < count; ++i, ++write, ++read) {
            if (write != read) {
                events[write] = std::move(events[read]);
            }
        }
    };
    while (read < total) {
        const Pattern pattern = findPattern(events.data() + read, total - read);
        if (pattern.length == 0) {
            keep(1);
            continue;
        }
        if (write > covered) {
            sequence.repeat.push_back({static_cast<std::uint32_t>(write - covered), 1, 0.0, 0.0});
        }
        sequence.repeat.push_back({static_cast<std::uint32_t>(pattern.length),
                                   static_cast<std::uint32_t>(pattern.copies), pattern.elementStep,
                                   pattern.angleStep});
        keep(pattern.length);
        read += pattern.length * (pattern.copies - 1);
        covered = write;
    }
    events.resize(write);
}

void compressRepeatingEvents(Sequences& sequences) {
    for (auto& entry : sequences.seq) {
        compressRepeatingEvents(entry.second);
    }
}

} // namespace qov::sequence
