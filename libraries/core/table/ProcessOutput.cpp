#include "core/table/ProcessOutput.h"

#include <tuple>

namespace qov::table {

namespace {

auto members(const ProcessOutput& o) {
    return std::tie(o.items, o.sasbImage, o.sasbSequence, o.duplex, o.vibro, o.hasNeedle,
                    o.hasColor, o.hasAutoGain, o.jpegSettings);
}

} // namespace

bool operator==(const ProcessOutput& a, const ProcessOutput& b) {
    return members(a) == members(b);
}

bool operator!=(const ProcessOutput& a, const ProcessOutput& b) {
    return !(a == b);
}

} // namespace qov::table
