/*
 * Pins the name tables of the scanner enums to expectations written out by hand. expectMember
 * walks one whole table, checking its size, its two ends, the round trip of its names and its
 * error messages. Two names swapped in the middle of a table can pass that walk, so expectNames
 * fixes chosen rows to their numbers. expectRejected covers near misses, such as another case or a
 * word from a sibling enum, through both the optional and the throwing conversion.
 */
#include "core/enums/Names.h"
#include "core/enums/types/AcousticEnums.h"
#include "core/enums/types/AfeEnums.h"
#include "core/enums/types/ButtonEnums.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/ImageEnums.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace qov::enums {
namespace {

using qov::test::errorOf;

/// The value of an accepted text as a number, or -1 for a refused one; numbers print well in
/// failure messages.
template <class E>
std::int32_t parsed(std::string_view text) {
    // The result -1 can stand for a refusal only while no tested enum has a member with that
    // value; expectMember requires values that start at 0.
    const auto value = tryFromString<E>(text);
    return value ? static_cast<std::int32_t>(*value) : -1;
}

/// What one enum's table must give: its type name in messages, its number of values, and the
/// names at both ends (a dropped, doubled or shifted row shows there).
template <class E>
struct Member {
    // The name as error messages print it, without a namespace, so two enums may share it.
    std::string typeName;
    // Written by hand and not taken from the table, so that a dropped or added row shows as a
    // difference.
    std::size_t count;
    // Views, so they must refer to text that outlives the check; the tests below pass string
    // literals.
    std::string_view first;
    std::string_view last;
};

// Checks one table from end to end. It suits only enums whose values run 0..N-1 in row order and
// which have no aliases: a gap fails the comparison with the row number, and an alias makes the
// list of valid names longer than computed.
template <class E>
void expectMember(const Member<E>& expected) {
    SCOPED_TRACE(expected.typeName);
    // Stops here on a wrong count, since the checks of the ends and of the value just past the
    // last one rely on it.
    ASSERT_EQ(count<E>(), expected.count);
    ASSERT_GT(expected.count, 0u);

    const auto all = values<E>();
    std::size_t namesLength = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const E value = all[i];
        // The row number is also the expected value, so inserting a row in the middle of a table
        // renumbers the later ones.
        EXPECT_EQ(static_cast<std::int32_t>(value), static_cast<std::int32_t>(i));
        const std::string& name = toString(value);
        namesLength += name.size();
        // Every value comes back from its own name: no name is shared within one table.
        EXPECT_EQ(static_cast<std::int32_t>(fromString<E>(name)), static_cast<std::int32_t>(i))
            << name;
        EXPECT_EQ(parsed<E>(name), static_cast<std::int32_t>(i)) << name;
        const auto raw = tryToString(value);
        ASSERT_TRUE(raw) << i;
        // Compares addresses: both conversions must hand out the same string owned by the
        // registry.
        EXPECT_EQ(*raw, name.c_str());
    }
    EXPECT_EQ(toString(all.front()), expected.first);
    EXPECT_EQ(toString(all.back()), expected.last);

    // Just past either end there is no name, and the message names the type.
    for (const std::int32_t bad : {static_cast<std::int32_t>(expected.count), -1}) {
        EXPECT_FALSE(tryToString(static_cast<E>(bad))) << bad;
        EXPECT_EQ(errorOf([bad] { toString(static_cast<E>(bad)); }),
                  "Unrecognized " + expected.typeName + ": " + std::to_string(bad));
    }

    // The list of valid names holds exactly this enum's names, each once, in any order.
    const std::string message = errorOf([] { fromString<E>("not a name"); });
    const std::string prefix =
        "Unrecognized " + expected.typeName + ": 'not a name'; valid values are: ";
    // Must hold before the next line, because substr throws if the message is shorter than the
    // prefix.
    ASSERT_EQ(message.substr(0, prefix.size()), prefix);
    const std::string list = message.substr(prefix.size());
    for (const E value : all) {
        // The quotes are part of the search, so that "voltAvdd" is not found inside "voltAvdd_h".
        EXPECT_NE(list.find("'" + toString(value) + "'"), std::string::npos) << toString(value);
    }
    // With each name already found, the exact length rules out extras and repeats. It adds two
    // quotes for each name and two characters for each separator: "'v1', 'v2'" gives 4 + 4 + 2 =
    // 10.
    EXPECT_EQ(list.size(), namesLength + 2 * all.size() + 2 * (all.size() - 1)) << list;
}

// Runs the members in the order given. A failed ASSERT returns only from the expectMember call it
// is in, so the remaining tables are still checked.
template <class... E>
void expectMembers(const Member<E>&... expected) {
    (expectMember(expected), ...);
}

/// Spot checks of names where a typo or a shifted row is likely.
template <class E>
void expectNames(std::initializer_list<std::pair<std::int32_t, std::string_view>> rows) {
    // Each row is checked in both directions, so an alias would fail the first check: it converts
    // to the value, but the value converts back to the canonical name.
    for (const auto& [value, name] : rows) {
        EXPECT_EQ(toString(static_cast<E>(value)), name) << value;
        EXPECT_EQ(parsed<E>(name), value) << name;
    }
}

// Passes only if both ways of converting refuse the text: tryFromString by an empty result and
// fromString by throwing.
template <class E>
void expectRejected(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        EXPECT_EQ(parsed<E>(text), -1) << text;
        EXPECT_THROW(fromString<E>(text), std::runtime_error) << text;
    }
}

// Each entry gives the type name, the number of values, the first name and the last name. A change
// to a table's size or to either end has to be made here too.
TEST(ScannerEnums, ModeAndFrontEndInputTables) {
    expectMembers(Member<acoustic::Mode>{"Mode", 7, "b", "vibro"},
                  Member<afe::AcTerm>{"AcTerm", 2, "enabled", "disabled"},
                  Member<afe::AcTermVal>{"AcTermVal", 4, "low", "ultra"},
                  Member<afe::DigiHpf>{"DigiHpf", 4, "off", "high"},
                  Member<afe::LnaClamp>{"LnaClamp", 4, "auto", "high"},
                  Member<afe::LnaGain>{"LnaGain", 3, "low", "high"},
                  Member<afe::LnaHpf>{"LnaHpf", 5, "off", "ultra"},
                  Member<afe::Lpf>{"Lpf", 4, "low", "ultra"});
}

TEST(ScannerEnums, FrontEndInputWordsBelongToTheirOwnEnum) {
    // "enabled" is 0: the reverse of a boolean.
    expectNames<afe::AcTerm>({{0, "enabled"}, {1, "disabled"}});
    // The same word has its own value in each enum.
    expectNames<afe::LnaGain>({{0, "low"}, {2, "high"}});
    // "low" is 1 here but 0 in LnaGain, because this table begins with "off". A number is
    // therefore meaningful only together with its enum.
    expectNames<afe::DigiHpf>({{1, "low"}, {2, "med"}});
    expectNames<afe::LnaHpf>({{3, "high"}, {4, "ultra"}});
    // These words are names in neighbouring enums, for example "auto" in LnaClamp, and must not be
    // accepted here.
    expectRejected<afe::LnaGain>({"ultra", "off", "auto"});
    // "0" is refused although "enabled" has the value 0: a number written as text is not a name.
    expectRejected<afe::AcTerm>({"Enabled", "true", "0"});
    expectRejected<acoustic::Mode>({"B", "Color"});
    // Only "med" names the middle level.
    expectRejected<afe::AcTermVal>({"medium", "MED", "Med"});
    expectRejected<afe::DigiHpf>({"medium", "MED", "Med"});
    expectRejected<afe::LnaClamp>({"medium", "MED", "Med", "Auto"});
    expectRejected<afe::LnaGain>({"medium", "MED", "Med"});
    expectRejected<afe::LnaHpf>({"medium", "MED", "Med"});
    expectRejected<afe::Lpf>({"medium", "MED", "Med"});
}

TEST(ScannerEnums, FrontEndAmplifierButtonColourFlowAndBleTables) {
    // The last name of PgaClamp is the text "0", and its value is 2. VcaPower runs from "high"
    // down to "low", the opposite direction to PgaGain.
    expectMembers(Member<afe::PgaClamp>{"PgaClamp", 3, "disabled", "0"},
                  Member<afe::PgaGain>{"PgaGain", 4, "low", "ultra"},
                  Member<afe::PowerDownMode>{"PowerDownMode", 3, "off", "full"},
                  Member<afe::VcaPower>{"VcaPower", 3, "high", "low"},
                  Member<Button>{"Button", 2, "up", "down"},
                  Member<CfiType>{"CfiType", 4, "velocity", "clutter"},
                  Member<comm::BleCmd>{"BleCmd", 37, "none", "printImage"},
                  Member<comm::BleInfo>{"BleInfo", 103, "none", "charging"});
}

TEST(ScannerEnums, FrontEndAmplifierAndBleNamesAreExact) {
    expectNames<afe::PgaClamp>({{1, "m2"}, {2, "0"}});
    // "2" is the number behind the name "0" and still is not a name itself. "00" and " 0" show
    // that the text is neither parsed as a number nor trimmed.
    expectRejected<afe::PgaClamp>({"1", "2", "-2", "M2", "00", " 0"});
    expectNames<afe::PgaGain>({{0, "low"}, {1, "med"}});
    expectRejected<afe::PgaGain>({"Low", "LOW", "medium"});
    expectNames<afe::VcaPower>({{2, "low"}, {1, "normal"}});
    expectNames<afe::PowerDownMode>({{1, "partial"}});
    expectNames<CfiType>({{1, "power"}, {2, "variance"}});

    // Rows spread over the table catch a shift that the count and the two ends miss, such as one
    // row dropped and another added further on.
    expectNames<comm::BleCmd>({{3, "swUpdate"},
                               {8, "networkReconfig"},
                               {19, "plPower"},
                               {21, "zynqLockState"},
                               {23, "resetHandshake"},
                               {26, "clkConfig"},
                               {31, "btPltTest"},
                               {32, "wfPltTest"},
                               {34, "batteryShutdown"}});
    // In a table of 103 rows, a row lost before "unused" and one gained after it would keep the
    // size and both ends, yet move "unused" from 67 to 66. Closely spaced picks such as 71, 72 and
    // 75 narrow down where a shift began.
    expectNames<comm::BleInfo>({{1, "swUpdate"},
                                {6, "bdAddrLocal"},
                                {22, "advName"},
                                {31, "buttonUpFn"},
                                {42, "caseTemp0"},
                                {46, "caseTemp4"},
                                {47, "batteryTempInternal"},
                                {56, "publicKeyHash"},
                                {67, "unused"},
                                {71, "buttonUpHoldFn"},
                                {72, "buttonDownFn"},
                                {75, "buttonDownHoldFn"},
                                {80, "voltPs0v85"},
                                {85, "voltPl0v72"},
                                {88, "voltAvdd"},
                                {89, "voltAvdd_h"},
                                {90, "voltTxDvdd1v8"},
                                {94, "iZTherm1"},
                                {98, "iTRTherm1"},
                                {101, "iTRTherm4"}});
    // The names mix camel case with an underscore, and only the exact form "voltAvdd_h" is
    // accepted; "Unused" fails on its capital letter alone.
    expectRejected<comm::BleInfo>({"voltAvddH", "voltAvdd_H", "SwUpdate", "Unused"});
}

TEST(ScannerEnums, ProbeSettingCommandAndLinkTables) {
    // The template argument tells this Button from the one outside comm. Both print the same type
    // name, so the number of values and the end names are what differ in the expectations.
    expectMembers(Member<comm::Button>{"Button", 3, "disabled", "user defined"},
                  Member<comm::ButtonHold>{"ButtonHold", 3, "disabled", "user defined"},
                  Member<comm::ChargingStatus>{"ChargingStatus", 4, "none", "done"},
                  Member<comm::Command>{"Command", 43, "get status", "user function"},
                  Member<comm::ListenPolicy>{"ListenPolicy", 4, "disabled", "research"},
                  Member<comm::SwCheckResp>{"SwCheckResp", 2, "different", "matches"},
                  Member<comm::SwUpdateResp>{"SwUpdateResp", 4, "ready for software upate",
                                             "scanner rejected the version"},
                  Member<CompressionType>{"CompressionType", 3, "none", "png"},
                  Member<connectivity::Optimization>{"Optimization", 4, "next band", "debug"});
}

TEST(ScannerEnums, CommandAndLinkNamesAreExact) {
    // Spaces, slashes, capitals and a final full stop are part of these names, so changing one of
    // them changes which texts are accepted.
    expectNames<comm::Command>({{1, "set stream IP"},
                                {2, "get multicast"},
                                {12, "get size in bytes"},
                                {13, "start/stop sequencer"},
                                {14, "probe start/stop"},
                                {19, "request software update"},
                                {20, "check software version"},
                                {22, "set vca parameters"},
                                {25, "probe about to power down"},
                                {27, "set inertial module parameters"},
                                {33, "set power supply parameters"},
                                {35, "calibrate the imu"},
                                {36, "result of calibration attempt."},
                                {37, "run test"},
                                {38, "test result"},
                                {39, "optimize wifi configuration"},
                                {41, "run user function"}});
    // The slash does not separate alternatives: "start/stop sequencer" is one name, and neither
    // "start" nor "stop sequencer" matches it. The other texts differ from a real name only by a
    // capital, a missing full stop or a trailing space.
    expectRejected<comm::Command>({"set stream ip", "result of calibration attempt", "start",
                                   "stop sequencer", "probe start", "Get status", "get status "});
    // The wire texts keep their own spelling.
    expectNames<comm::SwUpdateResp>({{0, "ready for software upate"},
                                     {1, "probe already has latest"},
                                     {2, "needed, but battery is too low"}});
    // Tidied forms of the texts above are refused, so correcting the spelling or punctuation in
    // the table would change what is accepted.
    expectRejected<comm::SwUpdateResp>(
        {"ready for software update", "needed but battery is too low"});
    expectRejected<comm::SwCheckResp>({"match", "Matches", "differs"});
    expectNames<connectivity::Optimization>({{1, "band search"}, {2, "dfs"}});
    expectRejected<connectivity::Optimization>({"DFS", "Band Search", "next-band"});
    expectNames<CompressionType>({{1, "jpeg"}});
    // The common short form "jpg" is not an alias of "jpeg".
    expectRejected<CompressionType>({"jpg", "JPEG"});

    // Words shared between the probe settings keep one value each; the others are refused.
    expectNames<comm::Button>({{0, "disabled"}, {1, "freeze"}, {2, "user defined"}});
    expectNames<comm::ButtonHold>({{0, "disabled"}, {1, "shutdown"}, {2, "user defined"}});
    expectNames<comm::ListenPolicy>({{0, "disabled"}, {2, "global"}});
    expectNames<comm::ChargingStatus>({{0, "none"}, {1, "pre"}, {2, "fast"}});
    // "shutdown" is a name in ButtonHold only, just as "freeze" in the next check is a name in
    // Button only.
    expectRejected<comm::Button>({"shutdown", "userDefined", "user-defined"});
    expectRejected<comm::ButtonHold>({"freeze"});

    // The two button enums share the type name "Button" in their messages.
    EXPECT_EQ(errorOf([] { toString(static_cast<comm::Button>(3)); }), "Unrecognized Button: 3");
    EXPECT_EQ(errorOf([] { toString(static_cast<Button>(3)); }), "Unrecognized Button: 3");
    // The value 2 has no name here, since this enum ends at 1, while in comm::Button it is "user
    // defined". The message alone does not tell which of the two enums failed.
    EXPECT_EQ(errorOf([] { toString(static_cast<Button>(2)); }), "Unrecognized Button: 2");
}

TEST(ScannerEnums, ContextDataTypeAndDriverTables) {
    // "B/Color" is a single name with a slash in it, standing for the value 0.
    expectMembers(Member<ContextType>{"ContextType", 3, "B/Color", "vibro"},
                  Member<DataType>{"DataType", 13, "B pre-scan", "IQ"},
                  Member<driver::Block>{"Block", 18, "sequence memory", "image match data"},
                  Member<driver::ErrorType>{"ErrorType", 5, "Port is closed", "Cancelled by user"},
                  Member<driver::FreezeType>{"FreezeType", 9, "ignore", "testing"},
                  Member<driver::HardwareVersion>{"HardwareVersion", 2, "v1", "v2"},
                  Member<driver::ShutdownType>{"ShutdownType", 5, "noConnection", "buttonPress"},
                  Member<driver::Stimulus>{"Stimulus", 7, "bfcounter", "afeconst"},
                  Member<driver::UserFunction>{"UserFunction", 18, "disabled", "elastography"});
}

TEST(ScannerEnums, ContextDataTypeAndDriverNamesAreExact) {
    // Neither half of "B/Color" is accepted alone, and both capitals are required.
    expectRejected<ContextType>({"b/color", "B/color", "B", "Color"});
    // Rows 9 to 12 hold short names that are easily swapped; "I", "Q" and "IQ" are three separate
    // values.
    expectNames<DataType>({{3, "color pre-scan"},
                           {4, "M pre-scan"},
                           {5, "PW spectrum"},
                           {6, "Vibro elastography image"},
                           {9, "RF"},
                           {10, "I"},
                           {11, "Q"},
                           {12, "IQ"}});
    // "QI" shows that the order of letters counts, and the last two texts that the hyphen in
    // "pre-scan" cannot be dropped or replaced by a space.
    expectRejected<DataType>({"QI", "iq", "rf", "b pre-scan", "B prescan", "B pre scan"});
    expectNames<driver::Block>({{4, "apodization memories"},
                                {6, "sasb memory"},
                                {7, "wallfilter memory"},
                                {8, "jpeg qtable"},
                                {9, "timing log data"},
                                {16, "imaging plugins"}});
    // Each text is one small step from a real name: singular for plural, or "wall filter" for
    // "wallfilter".
    expectRejected<driver::Block>({"apodization memory", "wall filter memory"});
    expectNames<driver::ErrorType>({{1, "Exception ocurred"}, {2, "Operation timed out"}});
    // The lookup compares bytes, so a spelling other than the one in the table is refused.
    expectRejected<driver::ErrorType>({"Exception occurred", "port is closed"});
    expectNames<driver::FreezeType>({{1, "button"}, {2, "noContact"}, {5, "poorAp"}});
    expectRejected<driver::FreezeType>({"freeze", "NoContact"});
    expectRejected<driver::HardwareVersion>({"V2", "2"});
    expectNames<driver::ShutdownType>({{3, "temperatureTooHigh"}});
    // "none" is 5 in this enum, not 0 as in CompressionType or ChargingStatus, so a zero value
    // here does not mean "none".
    expectNames<driver::Stimulus>({{2, "bfcountersync"}, {3, "pulsesync"}, {5, "none"}});
    expectRejected<driver::Stimulus>({"bfCounter", "pulseSync"});
    expectNames<driver::UserFunction>(
        {{1, "freeze"}, {8, "toggle auto gain"}, {11, "play/stop cine"}, {12, "b mode"}});
    // "play" and "stop cine" are the halves of one name, and "button" belongs to FreezeType.
    // "freeze" is accepted for the value 1, but "Freeze" is not.
    expectRejected<driver::UserFunction>({"B Mode", "play", "stop cine", "button", "Freeze"});
}

} // namespace
} // namespace qov::enums
