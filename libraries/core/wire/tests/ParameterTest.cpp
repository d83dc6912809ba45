/*
 * Pins the wire form of the text parameter map and of the typed parameter values with their units.
 * Encoded messages are inspected through the generated accessors, and hand-built tables supply
 * what the native types cannot express, such as a repeated key or a unit alias. Parameter names
 * and units travel as text, so the tests also fix which spellings are accepted.
 */
#include "WireTest.h"

#include "core/parameter/Map.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/parameter_generated.h"

#include <gtest/gtest.h>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

TEST(ParameterMap, EntriesTravelInKeyOrder) {
    // The entries are given out of order and come out by character code: "A" is 65, "a" is 97 and
    // "b" is 98.
    const parameter::Map map{{"b", "2"}, {"A", ""}, {"a", "{x} * 2"}};
    const Bytes bytes = toBytes(map);
    const auto* entries = rootOf<fb::parameter_Map>(bytes)->entries();
    ASSERT_EQ(entries->size(), 3u);
    EXPECT_STREQ(entries->Get(0)->key()->c_str(), "A");
    EXPECT_EQ(slotsOf(entries->Get(0)), (std::vector<int>{0, 1})) << "empty texts are written";
    EXPECT_STREQ(entries->Get(1)->key()->c_str(), "a");
    EXPECT_STREQ(entries->Get(2)->key()->c_str(), "b");
    EXPECT_EQ(decode<parameter::Map>(bytes), map);

    const Bytes empty = toBytes(parameter::Map{});
    // An empty map writes no slot, unlike an empty parameter::Values, which still writes a vector
    // of length 0.
    EXPECT_EQ(rootSlots(empty), std::vector<int>{});
    EXPECT_TRUE(decode<parameter::Map>(empty).empty());
}

TEST(ParameterMap, RepeatedKeyKeepsTheFirstAndAbsentValueIsEmpty) {
    flatbuffers::FlatBufferBuilder fbb;
    // A native map cannot hold the same key twice, so the duplicate has to be built by hand.
    const auto first = fb::CreateEntryString(fbb, fbb.CreateString("k"), fbb.CreateString("1"));
    const auto second = fb::CreateEntryString(fbb, fbb.CreateString("k"), fbb.CreateString("2"));
    const auto bare = fb::CreateEntryString(fbb, fbb.CreateString("z"));
    const auto entries = fbb.CreateVector(std::vector{first, second, bare});
    const parameter::Map read =
        decode<parameter::Map>(finish(fbb, fb::Createparameter_Map(fbb, entries)));
    // The second "k" is ignored rather than overwriting "1", and the entry without a value becomes
    // an empty text.
    EXPECT_EQ(read, (parameter::Map{{"k", "1"}, {"z", ""}}));
}

TEST(ParameterValues, UnitsByCanonicalNameAndAliases) {
    const parameter::Values values{{{parameter::Param::vibro, 30.0, UnitType::degrees},
                                    {parameter::Param::shutdown, 0.0, boost::none}}};
    const Bytes bytes = toBytes(values);
    const auto* list = rootOf<fb::parameter_Values>(bytes)->values();
    // Units are written under one canonical name, here the degree sign, whatever aliases the
    // reader accepts.
    EXPECT_STREQ(list->Get(0)->units()->c_str(), "°");
    // The value 0.0 and the missing units take no slots, which leaves only the parameter name in
    // slot 0.
    EXPECT_EQ(slotsOf(list->Get(1)), std::vector<int>{0});
    EXPECT_EQ(decode<parameter::Values>(bytes), values);

    flatbuffers::FlatBufferBuilder fbb;
    const auto param = fbb.CreateString("vibro");
    // The word "degrees" is never written by the encoder for this unit, but it must read as the
    // same enumerator as the sign.
    const auto alias = fbb.CreateString("degrees");
    const parameter::Value read =
        decode<parameter::Value>(finish(fbb, fb::Createparameter_Value(fbb, param, 2.0, alias)));
    ASSERT_TRUE(read.units);
    EXPECT_EQ(*read.units, UnitType::degrees);

    EXPECT_EQ(rootOf<fb::parameter_Values>(toBytes(parameter::Values{}))->values()->size(), 0u);
    EXPECT_EQ(roundTrip(parameter::Values{}), parameter::Values{});
}

TEST(ParameterValues, ParameterNamesMatchExactly) {
    flatbuffers::FlatBufferBuilder fbb;
    // Only the capital letter differs from the name accepted in the test above.
    const auto param = fbb.CreateString("Vibro");
    EXPECT_EQ(decodeError<parameter::Value>(finish(fbb, fb::Createparameter_Value(fbb, param)))
                  .rfind("Unrecognized Param: 'Vibro'; valid values are: ", 0),
              0u);
    fbb.Clear();
    EXPECT_EQ(decodeError<parameter::Value>(finish(fbb, fb::Createparameter_Value(fbb, 0, 1.0))),
              "Cannot reset type qov::parameter::Param to default");
    // A default value has parameter -1, which has no name, so encoding it throws.
    EXPECT_EQ(errorOf([] { toBytes(parameter::Value{}); }), "Unrecognized Param: -1");
}

} // namespace
} // namespace qov::comm
