#pragma once

// The authored script as a whole table build uses it: every imaging item enabled, and the B
// chain's monitoring steps moved to the M chain so that no chain holds more than 16 steps.

#include "core/table/tests/SequenceFixtures.h"

#include <set>

namespace qov::test {}

namespace qov::table::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

inline sequence::Script fullScript() {
    sequence::Script s = loadScript("script-full.yml");
    using sequence::ProcessType;
    const std::set<ProcessType> moved{ProcessType::autocontact, ProcessType::automotion,
                                      ProcessType::autohr, ProcessType::imagebuffer,
                                      ProcessType::inject};
    auto& b = s.imageprocessing.at("b");
    auto& m = s.imageprocessing.at("m");
    for (auto it = b.begin(); it != b.end();) {
        if (moved.count(it->type)) {
            m.insert(m.end() - 1, *it);
            it = b.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& item : s.imaging) {
        item.enabled = true;
    }
    return s;
}

} // namespace qov::table::test
