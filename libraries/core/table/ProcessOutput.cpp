/*
 * Decides whether two processing build results are equal: the stream lists are compared item by
 * item, then the remaining fields as tuples of references, so no image description is copied.
 */
#include "core/table/ProcessOutput.h"

#include <algorithm>
#include <tuple>

namespace qov::table {

namespace {

auto members(const ProcessOutput::Item& i) {
    return std::tie(i.inputInfo, i.outputInfo, i.sequenceName, i.processingName, i.streamId);
}

bool equalItems(const std::vector<ProcessOutput::Item>& a,
                const std::vector<ProcessOutput::Item>& b) {
    // With both end iterators given, lists of different length compare unequal instead of reading
    // past the shorter one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return members(x) == members(y); });
}

auto members(const ProcessOutput& o) {
    return std::tie(o.sasbImage, o.sasbSequence, o.duplex, o.vibro, o.hasNeedle, o.hasColor,
                    o.hasAutoGain, o.jpegSettings);
}

} // namespace

bool operator==(const ProcessOutput& a, const ProcessOutput& b) {
    return equalItems(a.items, b.items) && members(a) == members(b);
}

bool operator!=(const ProcessOutput& a, const ProcessOutput& b) {
    return !(a == b);
}

} // namespace qov::table
