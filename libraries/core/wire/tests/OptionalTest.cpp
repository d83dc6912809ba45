/*
 * Checks the small wrapper tables that carry optional scalars. An empty optional gives no table at
 * all, an engaged zero gives a table without a field, and other values fill slot 0. The typed
 * tests send each value type through a wrapper used as the root of its own message; the last test
 * reads raw bytes directly.
 */
#include "WireTest.h"

#include "core/wire/detail/Common.h"

#include <gtest/gtest.h>

namespace qov::comm {
namespace {

using namespace testing;

template <class T>
class OptionalWrapper : public ::testing::Test {};
using Values = ::testing::Types<bool, std::uint8_t, std::int32_t, std::uint64_t, double>;
// The trailing comma passes an empty variadic argument, which keeps strict compilers from warning
// about a missing one.
TYPED_TEST_SUITE(OptionalWrapper, Values, );

// Wraps an optional in a table of its own as the root of a message, then reads it back.
template <class T>
std::pair<Bytes, boost::optional<T>> throughWrapper(const boost::optional<T>& value) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto offset = packOptional(fbb, value);
    // A null offset means no table was built, so there is nothing to finish. Callers recognise
    // this case by the empty bytes.
    if (offset.IsNull()) {
        return {Bytes(), boost::none};
    }
    const Bytes bytes = finish(fbb, offset);
    boost::optional<T> read;
    readOptional(rootOf<typename OptionalTable<T>::type>(bytes), read);
    return {bytes, read};
}

TYPED_TEST(OptionalWrapper, EmptyIsNoTableAndZeroIsATableWithoutField) {
    EXPECT_TRUE(throughWrapper(boost::optional<TypeParam>()).first.empty());

    const auto [zeroBytes, zero] = throughWrapper(boost::optional<TypeParam>(TypeParam{}));
    // The zero is left out as a default, but the table itself still says that a value is present.
    EXPECT_EQ(rootSlots(zeroBytes), std::vector<int>{});
    EXPECT_TRUE(zero == boost::optional<TypeParam>(TypeParam{}));

    const TypeParam one = static_cast<TypeParam>(1);
    const auto [oneBytes, read] = throughWrapper(boost::optional<TypeParam>(one));
    EXPECT_EQ(rootSlots(oneBytes), std::vector<int>{0});
    EXPECT_TRUE(read == boost::optional<TypeParam>(one));
}

TEST(OptionalWrapper, RawBytesOfFlagsAndSmallNumbers) {
    flatbuffers::FlatBufferBuilder fbb;
    const auto start = fbb.StartTable();
    // Stores 2 in a flag's slot. A byte other than 0 or 1 must still read as true.
    fbb.AddElement<std::uint8_t>(wire::fb::OptionalBool::VT_VALUE, 2, 0);
    const Bytes flag =
        finish(fbb, flatbuffers::Offset<wire::fb::OptionalBool>(fbb.EndTable(start)));
    bool slot = false;
    unpackOptionalBool(slot, rootOf<wire::fb::OptionalBool>(flag));
    EXPECT_TRUE(slot);

    fbb.Clear();
    // 255 has all eight bits set and would come back as -1 if the byte were treated as signed.
    const Bytes small = finish(fbb, packOptionalUByte(fbb, std::uint8_t(255)));
    unsigned char byte = 0;
    unpackOptionalUByte(byte, rootOf<wire::fb::OptionalUByte>(small));
    EXPECT_EQ(byte, 255);
}

} // namespace
} // namespace qov::comm
