/*
 * Checks the wire form of the small communication types: command messages, block headers and the
 * optional error text. Native values are encoded and their slots inspected, while hand-built
 * tables and shortened buffers exercise the decoder's refusals. Fields equal to their default take
 * no slot, and the tests rely on this to tell what was written.
 */
#include "WireTest.h"

#include "core/wire/Message.h"
#include "core/wire/comm_generated.h"

#include <gtest/gtest.h>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

TEST(CommMessage, PingWithIdZeroCarriesOnlyTheCommand) {
    // An id of 0 is the default and takes no slot, yet it reads back as 0.
    const Bytes bytes = toBytes(Message{Command::ping, 0});
    EXPECT_EQ(rootSlots(bytes), std::vector<int>{0});
    const Message read = decode<Message>(bytes);
    // Pins the number behind the enumerator, so inserting a command before ping would show up
    // here.
    EXPECT_EQ(static_cast<int>(read.command), 28);
    EXPECT_EQ(read.id, 0);
    EXPECT_EQ(roundTrip(Message{Command::getStatus, -7}), (Message{Command::getStatus, -7}));
}

TEST(CommMessage, TruncatedBytesFailVerification) {
    // The name's terminator ends the message: no padding that could be cut harmlessly.
    const Bytes bytes = toBytes(Message{Command::readMemory, 77});
    // Tries each length from 0 to one byte short of the whole message. The error must also quote
    // the shortened length.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(decodeError<Message>(cut),
                  "Could not interpret " + std::to_string(size) + " bytes as a comm_Message");
    }
    // A null pointer with a nonzero length must be refused before anything is read through it.
    EXPECT_EQ(errorOf([] { fromBytes<Message>(nullptr, 12); }),
              "Could not interpret 12 bytes as a comm_Message");
}

TEST(CommMessage, MissingOrUnknownCommand) {
    flatbuffers::FlatBufferBuilder fbb;
    fb::comm_MessageBuilder table(fbb);
    table.add_id(5);
    EXPECT_EQ(decodeError<Message>(finish(fbb, table.Finish())),
              "Cannot reset type qov::comm::Command to default");

    fbb.Clear();
    // The capital letter matters: names are matched without folding case.
    const auto name = fbb.CreateString("Ping");
    EXPECT_EQ(decodeError<Message>(finish(fbb, fb::Createcomm_Message(fbb, name)))
                  .rfind("Unrecognized Command: 'Ping'; valid values are: ", 0),
              0u);
}

TEST(CommMessage, CommandWithoutNameIsNotWritten) {
    // A default message holds command -1, which has no name to write, so the encoder throws
    // instead of producing bytes.
    EXPECT_EQ(errorOf([] { toBytes(Message{}); }), "Unrecognized Command: -1");
}

TEST(CommHeader, RoundTripsAndOmitsZeroFields) {
    // The second field is 0, so slot 1 is missing from the list below.
    const hdr first{driver::Block::sequenceMemory, 0, 16384, true};
    const Bytes bytes = toBytes(first);
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(decode<hdr>(bytes), first);
    // 65535 is the largest 16-bit unsigned value and would turn negative in a signed 16-bit slot.
    const hdr large{driver::Block::imageBuffer, 1 << 30, 65535, false};
    EXPECT_EQ(roundTrip(large), large);

    flatbuffers::FlatBufferBuilder fbb;
    EXPECT_EQ(decodeError<hdr>(finish(fbb, fb::Createcomm_Header(fbb, 0, 4, 16, true))),
              "Cannot reset type qov::driver::Block to default");
}

TEST(CommMaybeError, EngagedEmptyTextDiffersFromNoError) {
    const MaybeError none;
    const MaybeError empty{std::string()};
    // The presence of slot 0 alone separates an empty error text from no error, so the encoder
    // must not drop empty strings.
    EXPECT_EQ(rootSlots(toBytes(none)), std::vector<int>{});
    EXPECT_EQ(rootSlots(toBytes(empty)), std::vector<int>{0});
    EXPECT_EQ(roundTrip(none), none);
    EXPECT_EQ(roundTrip(empty), empty);
    EXPECT_EQ(roundTrip(MaybeError{std::string("no probe")}), MaybeError{std::string("no probe")});
}

TEST(CommMaybeError, TextEndsAtItsFirstZeroByte) {
    // The explicit length 10 keeps the embedded zero: 3 letters, the zero and 6 more letters.
    // Reading stops at the zero and returns only "bad".
    const MaybeError text{std::string("bad\0script", 10)};
    EXPECT_EQ(roundTrip(text).error, std::string("bad"));
}

} // namespace
} // namespace qov::comm
