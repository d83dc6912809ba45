/*
 * Checks how replies and unasked commands find their receivers across sessions that open and
 * close. Calls on the router are queued on its strand, so a test issues a batch, calls settle() to
 * run it, and only then looks at the results. Answers to waiters collect in answers under a name
 * chosen by the test, and handler calls collect in handled. A null answer means that the session
 * ended or was not open and no reply was kept, while a missing entry means that the waiter is
 * still waiting.
 */
#include "core/comm/MessageRouter.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qov::comm {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Handled {
    std::vector<std::pair<std::int32_t, std::size_t>> calls;
};

// The context is the fixture's handled, which the router passes back untyped.
void recordButton(std::int32_t id, const std::vector<Bytes>& payloads, void* context) {
    static_cast<Handled*>(context)->calls.emplace_back(id, payloads.size());
}

void throwOnDebugMessage(std::int32_t, const std::vector<Bytes>&, void*) {
    throw std::runtime_error("bad payload");
}

// The outer braces list payloads and the inner ones bytes: {{1}, {2}} is two payloads of one byte
// each, {} is no payload.
Payloads payloadsOf(std::initializer_list<Bytes> parts) {
    return std::make_shared<const std::vector<Bytes>>(parts);
}

Message message(Command command, std::int32_t id) {
    return Message{command, id};
}

class Router : public ::testing::Test {
protected:
    /// Runs what the calls queued on the router's strand.
    void settle() {
        // A finished run() leaves the context stopped, so each further round needs the restart
        // first.
        context.restart();
        context.run();
    }

    /// Registers a waiter whose answers are counted under `name`.
    void wait(const std::string& name, MessageKey key, std::uint64_t session) {
        // The callback runs in a later settle(), after the caller's string may be gone, so it
        // keeps its own copy of the name.
        router.waitForReply(key, session, [this, name](const Payloads& payloads) {
            answers[name].push_back(payloads);
        });
    }

    boost::asio::io_context context;
    // Ids from 0 up to, but not including, this value count as issued. Tests raise it while the
    // router is in use.
    std::atomic<std::int32_t> issued{100};
    Handled handled;
    // Declared after context, handled and issued, because members are initialized in order and the
    // router is built from all three.
    MessageRouter router{
        context,
        {{Command::buttonPress, &recordButton}, {Command::debugMessage, &throwOnDebugMessage}},
        &handled,
        issued};
    std::map<std::string, std::vector<Payloads>> answers;
};

TEST_F(Router, KeepsAnEarlyReplyForItsRequestTheLaterOfTwoWinning) {
    router.open(1);
    // No one waits for id 3 yet, so both replies arrive early and the second replaces the first.
    router.route(message(Command::getStatus, 3), payloadsOf({{1}}), 1);
    router.route(message(Command::getStatus, 3), payloadsOf({{2}}), 1);
    settle();
    wait("early", {Command::getStatus, 3}, 1);
    settle();
    ASSERT_EQ(answers["early"].size(), 1u);
    EXPECT_EQ(*answers["early"][0], std::vector<Bytes>{{2}});
    // taken: the same key now waits
    wait("again", {Command::getStatus, 3}, 1);
    settle();
    EXPECT_TRUE(answers["again"].empty());
}

TEST_F(Router, GivesEachRequestItsOwnReplyInAnyOrder) {
    router.open(1);
    wait("first", {Command::getStatus, 1}, 1);
    wait("second", {Command::getStatus, 2}, 1);
    // The replies come in the opposite order to the requests, so matching by arrival would swap
    // them.
    router.route(message(Command::getStatus, 2), payloadsOf({{2}}), 1);
    router.route(message(Command::getStatus, 1), payloadsOf({{1}}), 1);
    settle();
    ASSERT_EQ(answers["first"].size(), 1u);
    ASSERT_EQ(answers["second"].size(), 1u);
    EXPECT_EQ(*answers["first"][0], std::vector<Bytes>{{1}});
    EXPECT_EQ(*answers["second"][0], std::vector<Bytes>{{2}});
}

TEST_F(Router, HandsUnaskedCommandsToTheirHandlerEvenUnderAWaitedKey) {
    router.open(1);
    wait("button", {Command::buttonPress, 4}, 1);
    router.route(message(Command::buttonPress, 4), payloadsOf({{1}, {2}}), 1);
    settle();
    EXPECT_EQ(handled.calls, (std::vector<std::pair<std::int32_t, std::size_t>>{{4, 2}}));
    // A command with a handler goes there even though a waiter has the same key; the waiter stays
    // unanswered.
    EXPECT_TRUE(answers["button"].empty());
}

TEST_F(Router, AFailingHandlerDropsOnlyItsMessage) {
    router.open(1);
    router.route(message(Command::debugMessage, 1), payloadsOf({}), 1);
    router.route(message(Command::buttonPress, 2), payloadsOf({}), 1);
    settle();
    // The entry is id 2 with zero payloads: the exception from message 1 did not stop the one
    // queued behind it.
    EXPECT_EQ(handled.calls, (std::vector<std::pair<std::int32_t, std::size_t>>{{2, 0}}));
}

TEST_F(Router, ClosingAnswersEachWaiterOnceWithNull) {
    router.open(1);
    wait("a", {Command::getStatus, 1}, 1);
    wait("b", {Command::ping, 2}, 1);
    router.route(message(Command::ping, 5), payloadsOf({{5}}), 1);
    router.close(1);
    wait("after", {Command::ping, 5}, 1); // the early reply went with the close
    // Comes after the close, so it must not reach "a", which already has its null; the count of
    // one below would show a second answer.
    router.route(message(Command::getStatus, 1), payloadsOf({{1}}), 1);
    settle();
    for (const char* name : {"a", "b", "after"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(answers[name].size(), 1u);
        EXPECT_EQ(answers[name][0], nullptr);
    }
}

TEST_F(Router, TheLateCloseOfAnOldSessionSparesTheNewOne) {
    router.open(1);
    wait("old", {Command::getStatus, 1}, 1);
    router.open(2);
    wait("new", {Command::getStatus, 2}, 2);
    router.close(1);
    // Session 1 is over, so this waiter is answered with null instead of being left to wait.
    wait("old again", {Command::getStatus, 3}, 1);
    settle();
    ASSERT_EQ(answers["old"].size(), 1u);
    EXPECT_EQ(answers["old"][0], nullptr);
    ASSERT_EQ(answers["old again"].size(), 1u);
    EXPECT_EQ(answers["old again"][0], nullptr);
    EXPECT_TRUE(answers["new"].empty());
    // Session 2 outlived close(1): its waiter was still pending above and now gets a real reply.
    router.route(message(Command::getStatus, 2), payloadsOf({{2}}), 2);
    settle();
    ASSERT_EQ(answers["new"].size(), 1u);
    EXPECT_NE(answers["new"][0], nullptr);
}

// Each id is refused for its own reason: 100 is not below the issued limit of 100, -1 is negative,
// 7 was released before its reply came and 8 after.
TEST_F(Router, KeepsRepliesOnlyForIssuedAndUnreleasedIds) {
    router.open(1);
    router.route(message(Command::getStatus, 100), payloadsOf({{1}}), 1); // not issued yet
    router.route(message(Command::getStatus, -1), payloadsOf({{1}}), 1);
    router.release({Command::getStatus, 7});
    router.route(message(Command::getStatus, 7), payloadsOf({{7}}), 1);
    router.route(message(Command::getStatus, 8), payloadsOf({{8}}), 1);
    router.release({Command::getStatus, 8}); // after its arrival
    settle();
    router.close(1); // nobody waits: every early reply is looked up while closed
    // Id 100 now counts as issued, but the reply that came too soon was not kept and does not
    // return.
    issued = 200;
    for (const std::int32_t id : {100, -1, 7, 8}) {
        wait(std::to_string(id), {Command::getStatus, id}, 1);
    }
    settle();
    for (const std::int32_t id : {100, -1, 7, 8}) {
        SCOPED_TRACE(id);
        ASSERT_EQ(answers[std::to_string(id)].size(), 1u);
        EXPECT_EQ(answers[std::to_string(id)][0], nullptr);
    }
}

TEST_F(Router, KeepsAtMostSoManyUnclaimedReplies) {
    // Raises the issued limit to 1048576, so that the cap decides which replies stay.
    issued = 1 << 20;
    router.open(1);
    const auto payloads = payloadsOf({{1}});
    const auto cap = static_cast<std::int32_t>(MessageRouter::maxEarly);
    // Sends one reply more than the cap. The ids run from 0 to cap, so the last one finds the
    // store full and is dropped, while the oldest stays.
    for (std::int32_t id = 0; id <= cap; ++id) {
        router.route(message(Command::getStatus, id), payloads, 1);
    }
    settle();
    // Session 2 was not opened, so these waiters are answered at once: with the kept reply if
    // there is one, otherwise with null.
    wait("first", {Command::getStatus, 0}, 2);
    wait("over", {Command::getStatus, cap}, 2);
    settle();
    ASSERT_EQ(answers["first"].size(), 1u);
    EXPECT_NE(answers["first"][0], nullptr);
    ASSERT_EQ(answers["over"].size(), 1u);
    EXPECT_EQ(answers["over"][0], nullptr);
}

TEST_F(Router, KeepsExpectedRepliesPastTheCap) {
    issued = 1 << 20;
    router.open(1);
    const auto payloads = payloadsOf({{1}});
    const auto cap = static_cast<std::int32_t>(MessageRouter::maxEarly);
    router.expect({Command::writeMemory, cap + 5});
    router.expect({Command::writeMemory, cap + 6});
    router.release({Command::writeMemory, cap + 6}); // an ended transfer lets it go
    // Fills the store exactly to the cap, so the two writeMemory replies after it can stay only if
    // they are expected.
    for (std::int32_t id = 0; id < cap; ++id) {
        router.route(message(Command::getStatus, id), payloads, 1);
    }
    router.route(message(Command::writeMemory, cap + 5), payloads, 1);
    router.route(message(Command::writeMemory, cap + 6), payloads, 1);
    settle();
    wait("expected", {Command::writeMemory, cap + 5}, 1);
    wait("released", {Command::writeMemory, cap + 6}, 1);
    settle();
    // "expected" already has its reply; the close gives the still waiting "released" its null.
    router.close(1);
    settle();
    ASSERT_EQ(answers["expected"].size(), 1u);
    EXPECT_NE(answers["expected"][0], nullptr);
    ASSERT_EQ(answers["released"].size(), 1u);
    EXPECT_EQ(answers["released"][0], nullptr);
}

} // namespace
} // namespace qov::comm
