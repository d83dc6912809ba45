#pragma once

// The sequences of the interleaving road test: what users and scanners do, drawn from a seed
// with a draw that every standard library makes alike (the Mersenne twister's own numbers,
// reduced by hand), so that a seed names one sequence everywhere and replays it.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace qov::approot::interleave {

/// The two families: the scanning side (freezes, captures, the scanner's own changes, the
/// page, the application, the Wi-Fi) and the exam side (captures, the exam, its sends, users).
enum class Family { scanning, exam };

/// Every action either family draws.
enum class Act {
    none,             ///< nothing: an action the user could not make then
    freezeTap,        ///< the user's freeze (or unfreeze) tap on the scanning page
    movieTap,         ///< a movie capture tap: a clip when frozen, a recording when live
    stillTap,         ///< a still capture tap
    button,           ///< the scanner's own button: a stop while it runs, else a run
    shake,            ///< the user shakes the scanner: it runs if it was stopped
    stationary,       ///< the scanner freezes by itself, being still, if it runs
    pageLeftAndBack,  ///< another page opened, and the scanning page again `param` ms later
    applicationAgain, ///< the current application chosen again from the list
    wifiDrop,         ///< every packet of the private network dropped for `param` ms
    crossRequest,     ///< changes of the scanner's own made just as the next request reaches it
    measurement,      ///< a distance placed on the image
    patientForm,      ///< the patient form filled with a name of its own
    finishExam,       ///< the exam finished (which exports it in the user's format); `param`
                      ///< 1: with the end-of-exam cloud upload
    exportExam,       ///< a finished exam exported again from the completed list
    dicomSend,        ///< a finished exam sent to the user's DICOM server
    cloudSend,        ///< a finished exam sent to the cloud, its first transfer stalled once
    openFinished,     ///< a finished exam opened from the completed list
    signOut,          ///< the user signs out
    signIn,           ///< user `param` signs in (after a sign-out, or over another user)
    secondScanner,    ///< another scanner of the same model becomes the one in use
    cineBusy,         ///< the cine's thread busy for `param` ms, handling nothing (never drawn)
};

/// The scanner's own changes a crossing makes, by `param` of `crossRequest`: the request they
/// cross (a run or a stop) and the changes, in order.
struct Crossing {
    bool run;
    /// Each change: true for a run, false for a stop; by the button unless `automatic`.
    std::vector<bool> changes;
    /// A stationary freeze for each stop and a shake for each run.
    bool automatic;
};
const std::vector<Crossing>& crossings();

struct Step {
    Act act = Act::freezeTap;
    /// What the action needs besides: a length in ms, a crossing, a user.
    int param = 0;
    /// The GUI thread busy after the action, handling no event (0: not busy).
    int busyMs = 0;
    /// Then the event loop runs this long before the next action. 0: the next action comes in
    /// the same turn, no event handled between, so what a busy spell left queued waits for it.
    int gapMs = 0;
};

struct Sequence {
    Family family = Family::scanning;
    std::uint32_t seed = 0;
    /// Drawn from the seed, or given step by step.
    bool drawn = true;
    std::vector<Step> steps;
};

/// The users the exam family signs in, by index.
inline constexpr int userCount = 2;

/// The sequence a seed draws for a family: 3 to 9 actions, gaps of 0, 1–20, 50–150 or
/// 300–800 ms, and sometimes the GUI thread busy up to 150 ms after an action.
Sequence draw(Family family, std::uint32_t seed);

std::string familyName(Family family);
/// The family of a name ("scanning" or "exam"); false for another name.
bool familyOf(const std::string& name, Family& family);
std::string describe(const Step& step);
/// Every step on its own line, numbered from 1, with the seed and how to replay it.
std::string describe(const Sequence& sequence);
/// The steps in a short form that `parseSteps` reads back, one `act[#param][@busy][+gap]`
/// each, comma-separated: a sequence shortened by hand replays from it.
std::string stepsText(const Sequence& sequence);
/// The steps of that form; false for a step that does not read.
bool parseSteps(const std::string& text, std::vector<Step>& steps);

/// The draw behind `draw`: the generator's own numbers, reduced the same way everywhere.
class Draw {
public:
    explicit Draw(std::uint32_t seed) : engine_(seed) {}
    /// A number in [0, n).
    int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint32_t>(n)); }
    /// A number in [low, high].
    int between(int low, int high) { return low + below(high - low + 1); }

private:
    std::mt19937 engine_;
};

} // namespace qov::approot::interleave
