/*
 * Runs interleaving sequences as GoogleTest tests, either the ones linked into the program or
 * those named on the command line. A seed goes through draw() and a written list through
 * parseSteps(); both end in registerReplay(), which wraps the Sequence in a Replay whose body
 * hands it to the runner of its family. main() keeps a fixed order: the private network first,
 * then the Qt platform, then InitGoogleTest, which takes its own flags out of argv, and only then
 * the two options. Tests can be registered up to RUN_ALL_TESTS. A malformed option prints the
 * usage and returns 2 before any test runs.
 */
#include "tools/approot/tests/InterleaveRun.h"
#include "tools/approot/tests/InterleaveSequence.h"

#include "core/testsupport/OpenSslAtExit.h"
#include "core/testsupport/PrivateNetwork.h"
#include "core/testsupport/QtGuiEnvironment.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>

namespace {

using qov::approot::interleave::Family;

using qov::approot::interleave::Sequence;

/// One sequence, registered at run time from the command line.
class Replay : public ::testing::Test {
public:
    explicit Replay(Sequence sequence) : sequence_(std::move(sequence)) {}
    void TestBody() override {
        if (sequence_.family == Family::scanning) {
            qov::approot::interleave::runScanning(sequence_);
        } else {
            qov::approot::interleave::runExam(sequence_);
        }
    }

private:
    Sequence sequence_;
};

// The factory keeps its own copy of the sequence, because GoogleTest calls it only when the test
// is about to run, long after this function has returned. Setting the filter here, after
// InitGoogleTest, replaces a filter given on the command line, so the linked-in tests stay out of
// a replay.
void registerReplay(const std::string& name, Sequence sequence) {
    ::testing::RegisterTest("InterleaveReplay", name.c_str(), nullptr, nullptr, __FILE__, __LINE__,
                            [sequence]() -> ::testing::Test* { return new Replay(sequence); });
    ::testing::GTEST_FLAG(filter) = "InterleaveReplay.*";
}

/// `--steps=<family>:<steps>` runs those steps, in the form a failure prints them.
bool registerSteps(const std::string& value) {
    const auto colon = value.find(':');
    Sequence sequence;
    sequence.drawn = false;
    if (colon == std::string::npos ||
        !qov::approot::interleave::familyOf(value.substr(0, colon), sequence.family) ||
        !qov::approot::interleave::parseSteps(value.substr(colon + 1), sequence.steps)) {
        return false;
    }
    registerReplay(qov::approot::interleave::familyName(sequence.family) + "_steps",
                   std::move(sequence));
    return true;
}

/// `--interleave=<family>:<seed>[:<count>]` runs the sequences of that family from that seed
/// on, one after the other, instead of the fixed seeds; false when the argument is malformed.
bool registerReplays(const std::string& value) {
    const auto first = value.find(':');
    Family family;
    if (first == std::string::npos ||
        !qov::approot::interleave::familyOf(value.substr(0, first), family)) {
        return false;
    }
    const auto second = value.find(':', first + 1);
    char* end = nullptr;
    const std::string seedText = value.substr(
        first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    const unsigned long seed = std::strtoul(seedText.c_str(), &end, 10);
    // An empty seed needs its own check: strtoul reads it as 0 and leaves end on the terminator,
    // just as for a real "0".
    if (seedText.empty() || *end != '\0' || seed > 0xffffffffUL) {
        return false;
    }
    unsigned long count = 1;
    if (second != std::string::npos) {
        count = std::strtoul(value.c_str() + second + 1, &end, 10);
        // An empty count, as in "exam:7:", is read as 0 and so refused here.
        if (*end != '\0' || count == 0) {
            return false;
        }
    }
    const std::string name = qov::approot::interleave::familyName(family);
    for (unsigned long i = 0; i < count; ++i) {
        // "exam:7:3" draws seeds 7, 8 and 9. The cast wraps past the 32-bit range, so 4294967295
        // with a count of 2 goes on to seed 0.
        const auto drawn = static_cast<std::uint32_t>(seed + i);
        registerReplay(name + "_" + std::to_string(drawn),
                       qov::approot::interleave::draw(family, drawn));
    }
    return true;
}

} // namespace

// The interleaving road: the program takes a network of its own before any thread exists, so
// that a Wi-Fi drop is its own (as root).
int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    qov::test::PrivateNetwork::enter();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    const std::string seeds = "--interleave=";
    const std::string steps = "--steps=";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An argument with neither prefix counts as read and is passed over; only a malformed
        // value of these two options stops the program.
        const bool read =
            argument.rfind(seeds, 0) == 0
                ? registerReplays(argument.substr(seeds.size()))
                : argument.rfind(steps, 0) != 0 || registerSteps(argument.substr(steps.size()));
        if (!read) {
            std::cerr << "Usage: " << argv[0]
                      << " [--interleave=<scanning|exam>:<seed>[:<count>]]"
                         " [--steps=<scanning|exam>:<act>[#param][@busy][+gap],...]\n";
            return 2;
        }
    }
    static char name[] = "test_approot_interleave";
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(name));
    return RUN_ALL_TESTS();
}
