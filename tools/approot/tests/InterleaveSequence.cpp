/*
 * Turns a family and a seed into a list of steps, and turns such lists into text and back. A draw
 * picks each step's act from the family's weighted table, then its parameter, busy time and gap,
 * all from one generator, so the same seed gives the same steps. One table of names serves the
 * readable description, the short step form and its parser, and one table of crossings gives
 * meaning to a crossing step's index. Nothing here performs a step. The tables are constant once
 * built, and the order of their entries is part of what a seed or a written step means.
 */
#include "tools/approot/tests/InterleaveSequence.h"

#include <algorithm>
#include <utility>

namespace qov::approot::interleave {

namespace {

// The weight is a share of the family's total, not a percentage: a freeze tap of weight 5 in the
// scanning table, whose weights add up to 23, comes 5 times in 23.
struct Weighted {
    Act act;
    int weight;
};

// Adding, moving or reweighting an entry changes which sequence an existing seed draws, so tests
// that name fixed seeds would then run other steps than those their comments describe.
const std::vector<Weighted>& actsOf(Family family) {
    static const std::vector<Weighted> scanning{
        {Act::freezeTap, 5},       {Act::movieTap, 4},
        {Act::stillTap, 2},        {Act::button, 3},
        {Act::shake, 1},           {Act::stationary, 2},
        {Act::pageLeftAndBack, 1}, {Act::applicationAgain, 1},
        {Act::wifiDrop, 2},        {Act::crossRequest, 2},
    };
    static const std::vector<Weighted> exam{
        {Act::stillTap, 3},         {Act::movieTap, 4},      {Act::freezeTap, 4},
        {Act::measurement, 1},      {Act::patientForm, 1},   {Act::finishExam, 2},
        {Act::exportExam, 1},       {Act::dicomSend, 1},     {Act::cloudSend, 1},
        {Act::openFinished, 1},     {Act::signOut, 1},       {Act::signIn, 2},
        {Act::applicationAgain, 1}, {Act::secondScanner, 1},
    };
    return family == Family::scanning ? scanning : exam;
}

// Lays the weights end to end and finds the stretch that one drawn number falls in. With the
// scanning table, a draw of 10 passes the freeze tap (10 - 5 = 5) and the movie tap (5 - 4 = 1),
// and stops at the still tap, since 1 is less than 2.
Act pick(Draw& draw, const std::vector<Weighted>& acts) {
    int total = 0;
    for (const Weighted& entry : acts) {
        total += entry.weight;
    }
    int left = draw.below(total);
    for (const Weighted& entry : acts) {
        if (left < entry.weight) {
            return entry.act;
        }
        left -= entry.weight;
    }
    // With positive weights the loop has already returned, as the draw is below their sum; this
    // return gives the function a value on every path.
    return acts.back().act;
}

/// A gap of 0, 1–20, 50–150 or 300–800 ms: the short ones more often, where actions cross.
int gap(Draw& draw) {
    // Of ten kinds, three give 0, three the short gap, two the middle one and two the long one. A
    // gap of 0 takes one number from the generator, the others two.
    const int kind = draw.below(10);
    if (kind < 3) {
        return 0;
    }
    if (kind < 6) {
        return draw.between(1, 20);
    }
    return kind < 8 ? draw.between(50, 150) : draw.between(300, 800);
}

// Acts that need no parameter take nothing from the generator, so giving one of them a drawn
// parameter would shift every later draw of the sequences that contain it.
int paramOf(Draw& draw, Act act) {
    switch (act) {
    case Act::pageLeftAndBack:
        return gap(draw);
    case Act::wifiDrop:
        // Short: a silence under two seconds drops no link.
        return draw.between(100, 1500);
    case Act::crossRequest:
        // The index is drawn below the table's size, so it is in range for the lookup when the
        // step is described. A longer table changes the reduction and with it what seeds draw.
        return draw.below(static_cast<int>(crossings().size()));
    case Act::signIn:
        return draw.below(userCount);
    case Act::finishExam:
        // Half the finishes ask the end-of-exam cloud upload.
        return draw.below(2);
    default:
        return 0;
    }
}

/// Each act with its short name, as `stepsText` writes it, and its name in an account.
struct Named {
    Act act;
    // The parser matches this code exactly and ends a name at the first of # @ + or a comma, so a
    // code must be unique and hold none of these.
    const char* code;
    const char* name;
};

const std::vector<Named>& names() {
    static const std::vector<Named> table{
        {Act::none, "none", "nothing"},
        {Act::freezeTap, "freezeTap", "freeze tap"},
        {Act::movieTap, "movieTap", "movie tap"},
        {Act::stillTap, "stillTap", "still tap"},
        {Act::button, "button", "the scanner's button"},
        {Act::shake, "shake", "a shake"},
        {Act::stationary, "stationary", "a stationary freeze"},
        {Act::pageLeftAndBack, "pageLeftAndBack", "the page left and back"},
        {Act::applicationAgain, "applicationAgain", "the application chosen again"},
        {Act::wifiDrop, "wifiDrop", "a Wi-Fi drop"},
        {Act::crossRequest, "crossRequest", "the scanner's changes crossing"},
        {Act::measurement, "measurement", "a measurement"},
        {Act::patientForm, "patientForm", "the patient form"},
        {Act::finishExam, "finishExam", "the exam finished"},
        {Act::exportExam, "exportExam", "an export"},
        {Act::dicomSend, "dicomSend", "a DICOM send"},
        {Act::cloudSend, "cloudSend", "a cloud send"},
        {Act::openFinished, "openFinished", "a finished exam opened"},
        {Act::signOut, "signOut", "a sign-out"},
        {Act::signIn, "signIn", "a sign-in"},
        {Act::secondScanner, "secondScanner", "a second scanner"},
        {Act::cineBusy, "cineBusy", "the cine's thread busy"},
    };
    return table;
}

// An act without an entry reads as the table's first one, "nothing", so that entry has to stay in
// front.
const Named& named(Act act) {
    const auto found = std::find_if(names().begin(), names().end(),
                                    [act](const Named& entry) { return entry.act == act; });
    return found == names().end() ? names().front() : *found;
}

/// A whole number at `at` in `text`, which `at` then passes; false without one.
bool number(const std::string& text, std::size_t& at, int& value) {
    const std::size_t from = at;
    value = 0;
    // Stopping after six digits keeps the value at 999999 at most, which fits an int.
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - from < 6) {
        value = value * 10 + (text[at++] - '0');
    }
    return at > from;
}

// A stop crossed by the button's stop and run reads "the next stop crossed by the button's stop,
// then the button's run".
std::string crossingText(const Crossing& crossing) {
    std::string text = std::string("the next ") + (crossing.run ? "run" : "stop") + " crossed by";
    for (std::size_t i = 0; i < crossing.changes.size(); ++i) {
        const bool run = crossing.changes[i];
        text += i == 0 ? " " : ", then ";
        text += crossing.automatic ? (run ? "a shake" : "a stationary freeze")
                                   : (run ? "the button's run" : "the button's stop");
    }
    return text;
}

} // namespace

// A step refers to a crossing by its position here: crossRequest#1 is a stop request crossed by
// the button's stop and then its run. New entries belong at the end, or step texts already written
// change meaning.
const std::vector<Crossing>& crossings() {
    static const std::vector<Crossing> table{
        {false, {false}, false},      {false, {false, true}, false}, {false, {true}, false},
        {true, {false}, false},       {true, {true, false}, false},  {false, {false}, true},
        {false, {false, true}, true}, {true, {false}, true},         {true, {true}, false},
        {true, {true, false}, true},
    };
    return table;
}

Sequence draw(Family family, std::uint32_t seed) {
    // One generator serves the whole sequence, and the local hides the function's own name from
    // here on. The order of the draws below, act, parameter, busy time, gap, must stay for a seed
    // to replay.
    Draw draw(seed);
    Sequence sequence;
    sequence.family = family;
    sequence.seed = seed;
    const int count = draw.between(3, 9);
    for (int i = 0; i < count; ++i) {
        Step step;
        step.act = pick(draw, actsOf(family));
        step.param = paramOf(draw, step.act);
        // Every other action leaves the GUI thread busy, as a phone drawing a page.
        step.busyMs = draw.below(2) == 0 ? draw.between(0, 150) : 0;
        step.gapMs = gap(draw);
        sequence.steps.push_back(step);
    }
    return sequence;
}

std::string familyName(Family family) {
    return family == Family::scanning ? "scanning" : "exam";
}

// The output is left as it was when the name is unknown.
bool familyOf(const std::string& name, Family& family) {
    if (name == "scanning" || name == "exam") {
        family = name == "scanning" ? Family::scanning : Family::exam;
        return true;
    }
    return false;
}

std::string describe(const Step& step) {
    std::string text = named(step.act).name;
    switch (step.act) {
    case Act::pageLeftAndBack:
        text += ", back after " + std::to_string(step.param) + " ms";
        break;
    case Act::wifiDrop:
        text += " of " + std::to_string(step.param) + " ms";
        break;
    case Act::cineBusy:
        text += " for " + std::to_string(step.param) + " ms";
        break;
    case Act::crossRequest:
        // The checked lookup throws for an index outside the table; drawn and parsed steps both
        // keep within it.
        text += ": " + crossingText(crossings().at(static_cast<std::size_t>(step.param)));
        break;
    case Act::signIn:
        text += " of user " + std::to_string(step.param + 1);
        break;
    case Act::finishExam:
        text += step.param == 1 ? ", with the end-of-exam cloud upload" : "";
        break;
    default:
        break;
    }
    if (step.busyMs > 0) {
        text += ", the GUI busy " + std::to_string(step.busyMs) + " ms";
    }
    text += step.gapMs == 0 ? std::string(", then at once, in the same turn")
                            : ", then " + std::to_string(step.gapMs) + " ms";
    return text;
}

// The replay by seed is offered for drawn sequences alone, since given steps have no seed that
// would reproduce them; the step form at the end is printed for both.
std::string describe(const Sequence& sequence) {
    std::string text =
        familyName(sequence.family) +
        (sequence.drawn
             ? " sequence of seed " + std::to_string(sequence.seed) +
                   " (replay: test_approot_interleave --interleave=" + familyName(sequence.family) +
                   ":" + std::to_string(sequence.seed) + "):\n"
             : std::string(" sequence of the steps given:\n"));
    for (std::size_t i = 0; i < sequence.steps.size(); ++i) {
        text += "  " + std::to_string(i + 1) + ". " + describe(sequence.steps[i]) + "\n";
    }
    text += "  as steps: --steps=" + familyName(sequence.family) + ":" + stepsText(sequence) + "\n";
    return text;
}

std::string stepsText(const Sequence& sequence) {
    std::string text;
    for (const Step& step : sequence.steps) {
        text += text.empty() ? "" : ",";
        text += named(step.act).code;
        // A zero parameter or busy time is left out because the parser starts from zero for both.
        // The gap is always written, so a movie tap followed by 400 ms becomes movieTap+400.
        if (step.param != 0) {
            text += "#" + std::to_string(step.param);
        }
        if (step.busyMs != 0) {
            text += "@" + std::to_string(step.busyMs);
        }
        text += "+" + std::to_string(step.gapMs);
    }
    return text;
}

// Steps are appended as they are read, so after a failure the vector still holds those before the
// bad one. Empty text fails, while a comma after the last step is accepted.
bool parseSteps(const std::string& text, std::vector<Step>& steps) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find_first_of("#@+,", at);
        const std::string name = text.substr(at, end == std::string::npos ? end : end - at);
        const auto code = std::find_if(names().begin(), names().end(),
                                       [&](const Named& entry) { return name == entry.code; });
        if (code == names().end()) {
            return false;
        }
        Step step;
        step.act = code->act;
        at = end == std::string::npos ? text.size() : end;
        // Reads mark and number pairs up to the comma: wifiDrop#1100+1500 sets the parameter to
        // 1100 and the gap to 1500, and the busy time stays 0. A mark with no digit after it fails
        // the whole text.
        while (at < text.size() && text[at] != ',') {
            const char mark = text[at++];
            int value = 0;
            if (!number(text, at, value)) {
                return false;
            }
            (mark == '#' ? step.param : mark == '@' ? step.busyMs : step.gapMs) = value;
        }
        // Only upper bounds are needed, as the number reader takes no minus sign. These acts use
        // the parameter as an index or a yes-or-no choice; for the others any value passes.
        if ((step.act == Act::crossRequest && step.param >= static_cast<int>(crossings().size())) ||
            (step.act == Act::signIn && step.param >= userCount) ||
            (step.act == Act::finishExam && step.param > 1)) {
            return false;
        }
        steps.push_back(step);
        at += at < text.size() ? 1 : 0;
    }
    return !steps.empty();
}

} // namespace qov::approot::interleave
