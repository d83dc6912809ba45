/*
 * Checks how commands become framed packets and how the Wi-Fi channel list depends on band support
 * and country code. The command tests pass a framer and a writer callback to sendCommand, then
 * compare the captured bytes in hex or the captured log lines, so no Bluetooth link is involved.
 * The channel tests inject the 5 GHz query as a lambda and compare the keys of the returned pairs
 * in order, then their display texts.
 */
#include "gui/bluetooth/command/Cmd.h"
#include "gui/bluetooth/probe/Channels.h"
#include "gui/bluetooth/tests/Support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::bluetooth {
namespace {

using comm::BleCmd;
using comm::BleInfo;

/// A writer that keeps what it was given and answers `accept`.
struct Recorder {
    std::vector<QByteArray> packets;
    bool accept = true;
    // The returned callback captures this recorder by pointer, so the recorder must outlive each
    // use of the writer and must not be moved in between.
    PacketWriter writer() {
        return [this](const QByteArray& bytes) {
            packets.push_back(bytes);
            return accept;
        };
    }
};

// A payload of zero or one byte travels in the fourth byte with a zero length, while a longer one
// leaves that byte zero and follows a 16-bit little-endian length. So {0x07} ends in 07 0000, and
// {0x01, 0x02} ends in 00 0200 0102. The last case shows that a payload may itself contain 0x2D
// and zero bytes without being escaped.
TEST(SendCommand, ChoosesValueOrPayloadBySize) {
    const struct {
        std::vector<std::uint8_t> payload;
        const char* hex;
    } cases[] = {{{}, "2d0710000000"},
                 {{0x07}, "2d0710070000"},
                 {{0x01, 0x02}, "2d07100002000102"},
                 {{0x2D, 0x00, 0xFF}, "2d07100003002d00ff"}};
    for (const auto& c : cases) {
        comm::BleFramer framer;
        Recorder out;
        EXPECT_TRUE(
            sendCommand(framer, out.writer(), BleCmd::shutdown, BleInfo::networkInfo, c.payload));
        // Fatal on purpose, because the next check indexes the first packet.
        ASSERT_EQ(out.packets.size(), 1u);
        EXPECT_EQ(out.packets[0].toHex(), QByteArray(c.hex)) << c.hex;
    }
}

// Text follows the same size rule as bytes: "A" becomes the value 0x41 with length zero, an empty
// string becomes value zero, and "net" is sent as a payload of length 3.
TEST(SendCommand, TextFormSendsOneCharacterAsValue) {
    comm::BleFramer framer;
    Recorder out;
    EXPECT_TRUE(
        sendCommand(framer, out.writer(), BleCmd::response, BleInfo::user, std::string("A")));
    EXPECT_TRUE(sendCommand(framer, out.writer(), BleCmd::response, BleInfo::user, std::string()));
    EXPECT_TRUE(
        sendCommand(framer, out.writer(), BleCmd::response, BleInfo::ssid, std::string("net")));
    ASSERT_EQ(out.packets.size(), 3u);
    EXPECT_EQ(out.packets[0].toHex(), "2d020d410000");
    EXPECT_EQ(out.packets[1].toHex(), "2d020d000000");
    EXPECT_EQ(out.packets[2], QByteArray::fromHex("2d021e000300") + "net");
}

TEST(SendCommand, ReportsARefusingWriterAndAnOversizedPayload) {
    test::LogLines log;
    comm::BleFramer framer;
    Recorder out;
    // The packet is built normally here and only the write fails, which separates this case from
    // the build failures further down.
    out.accept = false;
    EXPECT_FALSE(sendCommand(framer, out.writer(), BleCmd::response, BleInfo::wfTestInfo,
                             std::string("lab-net,hunter22")));
    EXPECT_EQ(
        log.count("error: Failed to write command, response, wfTestInfo with payload of size: 16"),
        1);
    EXPECT_EQ(
        log.count("error: failed to send command: response, wfTestInfo with payload of size: 16"),
        1);
    // The log may name the command and the payload size, 16 here, but must not contain the payload
    // text, since it can carry network credentials.
    for (const std::string& line : log.lines) {
        EXPECT_EQ(line.find("hunter22"), std::string::npos) << line;
    }

    // Over the packet buffer, including sizes that 16 bits would wrap to 1 or 0: nothing
    // is written, and the build failure is named.
    out.accept = true;
    // Drops the packet recorded during the refused write, so that the final emptiness check covers
    // only the oversized payloads.
    out.packets.clear();
    for (const std::size_t size : {std::size_t(2049), std::size_t(65536), std::size_t(65537)}) {
        EXPECT_FALSE(sendCommand(framer, out.writer(), BleCmd::swUpdate, BleInfo::swUpdateData,
                                 std::vector<std::uint8_t>(size, 1)));
        EXPECT_EQ(log.count("error: Failed to build non-empty packet for command: swUpdate, "
                            "swUpdateData with payload of size: " +
                            std::to_string(size)),
                  1);
    }
    EXPECT_TRUE(out.packets.empty());
}

// Codes outside the named enumerators must still give a readable log entry, so each is printed as
// a question mark instead of failing the lookup.
TEST(SendCommand, UnnamedCodesAreLoggedAsQuestionMarks) {
    test::LogLines log;
    comm::BleFramer framer;
    EXPECT_FALSE(sendCommand(
        framer, [](const QByteArray&) { return false; }, static_cast<BleCmd>(200),
        static_cast<BleInfo>(250), std::vector<std::uint8_t>{}));
    EXPECT_EQ(log.count("error: Failed to write command, ?, ? with payload of size: 0"), 1);
}

std::vector<QString> keys(const std::vector<ChannelChoice>& choices) {
    std::vector<QString> out;
    for (const auto& c : choices) {
        out.push_back(c.first);
    }
    return out;
}

std::vector<QString> list(std::initializer_list<const char*> texts) {
    std::vector<QString> out;
    for (const char* t : texts) {
        out.push_back(QString::fromLatin1(t));
    }
    return out;
}

// Without 5 GHz support both the "pref5" entry and the channels from 36 up disappear. Channel 14
// is offered for JP only, and JP, IL, TR and ZA stop at channel 48, where the full list goes on to
// 165.
TEST(ChannelChoices, FollowBandSupportAndCountry) {
    const auto yes = [] { return true; };
    const auto no = [] { return false; };
    EXPECT_EQ(keys(channelChoices("JP", yes)),
              list({"pref5", "pref2", "1", "6", "11", "14", "36", "40", "44", "48"}));
    EXPECT_EQ(keys(channelChoices("US", no)), list({"pref2", "1", "6", "11"}));
    EXPECT_EQ(keys(channelChoices("JP", no)), list({"pref2", "1", "6", "11", "14"}));
    for (const char* limited : {"IL", "TR", "ZA"}) {
        EXPECT_EQ(keys(channelChoices(limited, yes)),
                  list({"pref5", "pref2", "1", "6", "11", "36", "40", "44", "48"}))
            << limited;
    }
    // An unknown or lower-case code offers the whole list for the band support.
    for (const char* other : {"DE", "", "jp"}) {
        EXPECT_EQ(keys(channelChoices(other, yes)),
                  list({"pref5", "pref2", "1", "6", "11", "36", "40", "44", "48", "149", "153",
                        "157", "161", "165"}))
            << other;
    }
    // Without a query the stand-in answers as a phone without 5 GHz.
    EXPECT_EQ(keys(channelChoices("US")), list({"pref2", "1", "6", "11"}));
}

TEST(ChannelChoices, DisplayTextsInEnglish) {
    test::LogLines log;
    const auto choices = channelChoices("US", [] { return true; });
    // Guards the indexing below: two automatic entries, three 2.4 GHz channels and nine 5 GHz
    // channels make 14, which puts channel 36 at index 5.
    ASSERT_GE(choices.size(), 14u);
    EXPECT_EQ(choices[0].second, "Auto (5 GHz)");
    EXPECT_EQ(choices[1].second, "Auto (2.4 GHz)");
    EXPECT_EQ(choices[2].second, "2.412 GHz (1)");
    EXPECT_EQ(choices[5].second, "5.180 GHz (36)");
    EXPECT_EQ(choices.back().second, "5.825 GHz (165)");
    EXPECT_EQ(log.count("info: device supports 5ghz wifi"), 1);
    channelChoices("US", [] { return false; });
    EXPECT_EQ(log.count("info: device doesn't support 5ghz wifi"), 1);
}

// Only a two-part name such as "en_US" yields a code. "sr_Latn_RS" has a script between language
// and country and gives an empty code, which channelChoices answers with the unrestricted list.
TEST(ChannelChoices, CountryCodeIsTheLocaleNamesCountryPart) {
    const struct {
        const char* name;
        const char* code;
    } cases[] = {{"en_US", "US"}, {"C", ""}, {"ja_JP", "JP"}, {"sr_Latn_RS", ""}, {"", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(countryCodeOf(c.name), c.code) << c.name;
    }
    // The machine's own locale is unknown to the test, so only the length limit can be checked.
    EXPECT_LE(countryCode().size(), 2);
    EXPECT_TRUE(is24GHzChoice("pref2"));
}

} // namespace
} // namespace qov::bluetooth
