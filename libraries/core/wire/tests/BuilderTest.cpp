/*
 * Checks how a Builder owns, reuses and gives up its buffer, and what pack, toBytes and fromBytes
 * do with payloads that are bare text. Most tests pack a message first, so that a later size of 0
 * or a new content shows that the old bytes were really dropped. Failures are compared by their
 * message text, which errorOf returns.
 */
#include "WireTest.h"

#include "core/enums/Names.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/wire/Builder.h"
#include "core/wire/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace qov::comm {
namespace {

using testing::Bytes;
using testing::errorOf;

// The length is passed explicitly, so zero bytes inside the payload are kept.
std::string contentOf(const Builder& builder) {
    return std::string(reinterpret_cast<const char*>(builder.data()), builder.size());
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

TEST(Builder, StartsEmpty) {
    const std::vector<Builder> packet(3);
    for (const auto& builder : packet) {
        EXPECT_EQ(builder.data(), nullptr);
        EXPECT_EQ(builder.size(), 0u);
    }
}

// The expected bytes are copied out before the move, because the buffer they are read from then
// belongs to b.
TEST(Builder, MovedFromHandleOwnsNothingAndCanBePackedAgain) {
    Builder a;
    pack(Message{Command::ping, 3}, a);
    const Bytes expected(a.data(), a.data() + a.size());
    Builder b(std::move(a));
    EXPECT_EQ(Bytes(b.data(), b.data() + b.size()), expected);
    EXPECT_EQ(a.data(), nullptr); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(a.size(), 0u);
    pack(Message{Command::ping, 4}, a);
    EXPECT_EQ(testing::decode<Message>(Bytes(a.data(), a.data() + a.size())).id, 4);
}

// FlatBuffers fills its buffer from the end towards the front, so the start moves with the length
// of the message while the end stays put. An unchanged end address therefore shows that the same
// buffer was used again.
TEST(Builder, PackReusesTheBufferAndLeavesOnlyTheNewMessage) {
    Builder builder;
    pack(Message{Command::setScript, 123456}, builder);
    const std::uint8_t* end = builder.data() + builder.size();
    pack(Message{Command::ping, 0}, builder);
    EXPECT_EQ(builder.data() + builder.size(), end) << "the buffer was reallocated";
    EXPECT_EQ(Bytes(builder.data(), end), toBytes(Message{Command::ping, 0}));
}

// The two bytes go in raw, with no framing, and replace the packed message. 0x1234 gives 0x34
// first because the host is expected to be little-endian.
TEST(Builder, CopyIntoBuilderPlacesTheBytesUnchanged) {
    Builder builder;
    pack(Message{Command::ping, 1}, builder);
    const std::uint16_t port = 0x1234;
    copyIntoBuilder(&port, sizeof(port), builder);
    ASSERT_EQ(builder.size(), 2u);
    EXPECT_EQ(builder.data()[0], 0x34);
    EXPECT_EQ(builder.data()[1], 0x12);
}

// A null pointer is accepted with a length of 0 and leaves the builder like a new one. The message
// is packed again before the failing call, otherwise the final size of 0 could be left over from
// the first copy.
TEST(Builder, CopyIntoBuilderOfNothing) {
    Builder builder;
    pack(Message{Command::ping, 1}, builder);
    copyIntoBuilder(nullptr, 0, builder);
    EXPECT_EQ(builder.data(), nullptr);
    EXPECT_EQ(builder.size(), 0u);

    pack(Message{Command::ping, 1}, builder);
    EXPECT_EQ(errorOf([&] { copyIntoBuilder(nullptr, 5, builder); }),
              "Could not copy 5 bytes into a builder (null pointer)");
    EXPECT_EQ(builder.size(), 0u) << "the builder is cleared before the error";
}

// Enumerations that travel alone are their bare canonical name.

template <class E>
class PayloadEnum : public ::testing::Test {};
using PayloadEnums =
    ::testing::Types<SwCheckResp, SwUpdateResp, connectivity::Optimization, driver::Block,
                     driver::UserFunction, inertial::Actions, inertial::CalibrationType>;
// The trailing comma passes an empty last argument, since before C++20 the variadic part of a
// macro needs at least one.
TYPED_TEST_SUITE(PayloadEnum, PayloadEnums, );

// One builder serves all values, so each pack after the first must also replace the previous name,
// even where the new one is shorter.
TYPED_TEST(PayloadEnum, EveryValueRoundTripsAsItsName) {
    Builder builder;
    for (const TypeParam value : enums::values<TypeParam>()) {
        const Bytes bytes = toBytes(value);
        EXPECT_EQ(bytes, bytesOf(enums::toString(value)));
        pack(value, builder);
        EXPECT_EQ(Bytes(builder.data(), builder.data() + builder.size()), bytes);
        EXPECT_EQ(fromBytes<TypeParam>(bytes.data(), bytes.size()), value);
    }
}

// "matches" has 7 letters, so a length of 7 finds the value and 8 takes in the terminator of
// c_str(). Calling rfind with position 0 tests only the start of the error, whose tail lists the
// valid names. The lookup respects case, so "Band Search" is refused.
TEST(PayloadEnum, ExamplesAndErrors) {
    Builder builder;
    pack(Message{Command::setScript, 99}, builder);
    pack(driver::Block::sequenceMemory, builder);
    EXPECT_EQ(contentOf(builder), "sequence memory");
    pack(driver::UserFunction::playStopCine, builder);
    EXPECT_EQ(contentOf(builder), "play/stop cine");

    const std::string matches = "matches";
    const auto* data = reinterpret_cast<const std::uint8_t*>(matches.c_str());
    EXPECT_EQ(fromBytes<SwCheckResp>(data, 7), SwCheckResp::matches);
    // The terminator is part of the text: no name matches.
    EXPECT_EQ(
        errorOf([&] { fromBytes<SwCheckResp>(data, 8); }).rfind("Unrecognized SwCheckResp: '", 0),
        0u);
    EXPECT_EQ(errorOf([&] { fromBytes<SwUpdateResp>(data, 0); }),
              "Could not interpret 0 bytes as a qov::comm::SwUpdateResp");
    EXPECT_EQ(errorOf([&] { fromBytes<inertial::CalibrationType>(nullptr, 5); }),
              "Could not interpret 5 bytes as a qov::inertial::CalibrationType");
    const Bytes capitalised = bytesOf("Band Search");
    EXPECT_EQ(errorOf([&] {
                  fromBytes<connectivity::Optimization>(capitalised.data(), capitalised.size());
              }).rfind("Unrecognized Optimization: 'Band Search'; valid values are: ", 0),
              0u);
}

// The limit of 1000 covers the whole error, so the 5000 characters received cannot have been
// echoed in full.
TEST(PayloadEnum, PeerTextInTheErrorIsCapped) {
    const Bytes text(5000, 'x');
    const std::string error =
        errorOf([&] { fromBytes<driver::UserFunction>(text.data(), text.size()); });
    EXPECT_EQ(error.rfind("Unrecognized UserFunction: '", 0), 0u);
    EXPECT_LT(error.size(), 1000u);
}

// The casts make values that have no name, so the error can only give their number. The message
// packed beforehand must be gone after the failure.
TEST(PayloadEnum, ValueWithoutNameLeavesTheBuilderEmpty) {
    Builder builder;
    pack(Message{Command::ping, 1}, builder);
    EXPECT_EQ(errorOf([&] { pack(static_cast<driver::Block>(18), builder); }),
              "Unrecognized Block: 18");
    EXPECT_EQ(builder.size(), 0u);
    EXPECT_EQ(errorOf([&] { toBytes(static_cast<connectivity::Optimization>(7)); }),
              "Unrecognized Optimization: 7");
}

// The length of 3 is needed, as the constructor without it would stop at the zero byte and keep
// only "a". Unlike an enumeration, a text may be empty, so null with 0 bytes is valid here.
TEST(TextPayload, KeepsEveryByte) {
    Builder builder;
    const std::string text("a\0b", 3);
    pack(text, builder);
    EXPECT_EQ(contentOf(builder), text);
    EXPECT_EQ(fromBytes<std::string>(builder.data(), builder.size()), text);
    EXPECT_EQ(fromBytes<std::string>(nullptr, 0), "");
    EXPECT_EQ(errorOf([] { fromBytes<std::string>(nullptr, 5); }),
              "Could not interpret 5 bytes as a string (null pointer)");
}

} // namespace
} // namespace qov::comm
