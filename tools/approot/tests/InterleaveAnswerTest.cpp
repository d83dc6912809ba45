// The interleaving judge's rule for "No images", on taps laid out by hand: said over a frame
// that the tap's own fetch or step found in the cine, or by a movie tap that asked the cine
// nothing while the screen showed a frame and offered the movie tap, it is a fault.

#include "tools/approot/tests/InterleaveAnswer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qov::approot::interleave {

namespace {

constexpr std::int64_t ms = 1000000;

const std::vector<std::int64_t> held{900 * ms, 930 * ms, 960 * ms};

NoImagesTap still(std::int64_t shown, bool asked, std::vector<std::int64_t> found) {
    NoImagesTap tap;
    tap.shown = shown;
    tap.offered = true;
    tap.asked = asked;
    (asked ? tap.held : tap.fetched) = std::move(found);
    return tap;
}

NoImagesTap movie(std::int64_t shown, bool offered, bool asked) {
    NoImagesTap tap;
    tap.still = false;
    tap.shown = shown;
    tap.offered = offered;
    tap.asked = asked;
    return tap;
}

NoImagesTap frozenMovie(std::vector<std::int64_t> found) {
    NoImagesTap tap = movie(960 * ms, true, true);
    tap.frozenStep = true;
    tap.held = std::move(found);
    return tap;
}

NoImagesTap recording(std::vector<std::int64_t> recorded) {
    NoImagesTap tap = movie(960 * ms, true, true);
    tap.recording = true;
    tap.recorded = std::move(recorded);
    return tap;
}

struct Case {
    std::string name;
    NoImagesTap tap;
    bool allowed;
};

TEST(InterleaveAnswer, NoImagesIsSaidOnlyWhereTheCineHadNoneToGive) {
    // The live still's fetch reads the cine as its own fetch does: the witness copy asked after
    // it waits behind a flagged unfreeze and may find the cine emptied, so it excuses nothing.
    const std::vector<Case> cases{
        {"a live still whose fetch found the frame shown", still(930 * ms, false, held), false},
        {"a live still whose fetch found the cine emptied", still(930 * ms, false, {}), true},
        {"a live still over an empty view", still(-1, false, held), true},
        {"a frozen still whose copy held the frame shown", still(930 * ms, true, held), false},
        {"a frozen still whose copy found others", still(990 * ms, true, held), true},
        {"a movie tap that asked nothing over a frame, the movie tap offered",
         movie(960 * ms, true, false), false},
        {"a movie tap that asked nothing with no B/colour area laid out",
         movie(960 * ms, false, false), true},
        {"a movie tap that asked nothing over an empty view", movie(-1, true, false), true},
        {"a movie tap that asked nothing before any frame", movie(0, true, false), true},
        {"a movie tap whose copy found the cine live", movie(960 * ms, true, true), true},
        {"a movie tap whose step found the cine frozen with frames", frozenMovie(held), false},
        {"a movie tap whose step found the cine frozen and empty", frozenMovie({}), true},
        {"a recording seen holding frames", recording(held), false},
        {"a recording that saw no frame come", recording({}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fault = noImagesFault(c.tap);
        EXPECT_EQ(fault.empty(), c.allowed) << fault;
    }
}

} // namespace

} // namespace qov::approot::interleave
