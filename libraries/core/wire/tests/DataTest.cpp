/*
 * Round-trip tests for the raw data request and reply, the buffered image request, and the test
 * run, result and element messages. Cases encode a native value with toBytes, look at which table
 * slots were really written, then decode the bytes and compare. Messages put together directly
 * with a FlatBufferBuilder cover input that leaves out a field the native writer puts in, and
 * there the exact error text is part of the contract.
 */
#include "WireTest.h"

#include "core/wire/RawData.h"
#include "core/wire/Test.h"
#include "core/wire/data_generated.h"

#include <gtest/gtest.h>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

TEST(RawDataRequestInfo, DefaultWritesOnlyThePacking) {
    const RawDataRequestInfo request;
    const Bytes bytes = toBytes(request);
    // Slots count from 0 in field order. Both leading numbers are zero and so left out, which
    // leaves only the compression name in slot 2.
    EXPECT_EQ(rootSlots(bytes), std::vector<int>{2});
    EXPECT_EQ(decode<RawDataRequestInfo>(bytes), request);
    const RawDataRequestInfo span{1000, ~std::uint64_t(0), RawCompressionType::sevenZip};
    EXPECT_EQ(roundTrip(span), span);

    flatbuffers::FlatBufferBuilder fbb;
    // The third argument is omitted, so the compression name is absent. The reader has to refuse
    // this instead of choosing a value.
    EXPECT_EQ(decodeError<RawDataRequestInfo>(finish(fbb, fb::CreateRawDataRequestInfo(fbb, 1, 2))),
              "Cannot reset type qov::RawCompressionType to default");
}

TEST(RawDataResponseInfo, RawByteAndNegativeSizeSurvive) {
    const RawDataResponseInfo reply{true, 255, -1, "raw.lzo"};
    EXPECT_EQ(roundTrip(reply), reply);
    const RawDataResponseInfo none;
    EXPECT_EQ(rootSlots(toBytes(none)), std::vector<int>{3}) << "the file name is always written";
    EXPECT_EQ(roundTrip(none), none);
}

TEST(BufferedImageRequestInfo, SecondFlagReadsFalseWhenAbsent) {
    BufferedImageRequestInfo request;
    request.dataType = DataType::bPreScan;
    // firstFlag is false and leaves slot 1 empty, while the empty value list still takes slot 3.
    EXPECT_EQ(rootSlots(toBytes(request)), (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(roundTrip(request), request);

    // False is the wire default, so slot 2 disappears. The reader must store false itself, because
    // a fresh request starts with true.
    request.secondFlag = false;
    EXPECT_EQ(rootSlots(toBytes(request)), (std::vector<int>{0, 3}));
    EXPECT_EQ(roundTrip(request), request) << "the native default true is not used";

    request.firstFlag = true;
    request.values = {0, 1, ~std::uint64_t(0)};
    EXPECT_EQ(roundTrip(request), request);

    flatbuffers::FlatBufferBuilder fbb;
    EXPECT_EQ(decodeError<BufferedImageRequestInfo>(
                  finish(fbb, fb::CreateBufferedImageRequestInfo(fbb, 0, true))),
              "Cannot reset type qov::DataType to default");
}

TEST(TestRun, EmptyArgumentsAreAnEmptyVector) {
    const test::Run run{test::Type::element, {}};
    const Bytes bytes = toBytes(run);
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{0, 1}));
    EXPECT_EQ(rootOf<fb::test_Run>(bytes)->arguments()->size(), 0u);
    EXPECT_EQ(roundTrip(test::Run{test::Type::burnin, {1.5, -2, 1e300}}),
              (test::Run{test::Type::burnin, {1.5, -2, 1e300}}));

    flatbuffers::FlatBufferBuilder fbb;
    const auto type = fbb.CreateString("fan");
    // An absent argument vector reads the same as the empty one written above.
    EXPECT_TRUE(decode<test::Run>(finish(fbb, fb::Createtest_Run(fbb, type))).arguments.empty());
    fbb.Clear();
    EXPECT_EQ(decodeError<test::Run>(finish(fbb, fb::Createtest_Run(fbb))),
              "Cannot reset type qov::test::Type to default");
    // A default Run holds type -1, which has no name to write, so encoding itself throws.
    EXPECT_EQ(errorOf([] { toBytes(test::Run{}); }), "Unrecognized Type: -1");
}

TEST(TestResult, NamesAndMessage) {
    const test::Result result{test::Type::voltage, test::Status::passed, "voltage tests passed"};
    EXPECT_EQ(roundTrip(result), result);
    const test::Result quiet{test::Type::led, test::Status::user, ""};
    EXPECT_EQ(rootSlots(toBytes(quiet)), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(roundTrip(quiet), quiet);

    flatbuffers::FlatBufferBuilder fbb;
    const auto type = fbb.CreateString("wifi");
    EXPECT_EQ(decodeError<test::Result>(finish(fbb, fb::Createtest_Result(fbb, type))),
              "Cannot reset type qov::test::Status to default");
    fbb.Clear();
    // The explicit length of 8 keeps the zero byte and the x inside the string; without it the
    // string would stop after "passed".
    const auto names =
        std::pair(fbb.CreateString("wifi"), fbb.CreateString(std::string("passed\0x", 8)));
    const test::Result read =
        decode<test::Result>(finish(fbb, fb::Createtest_Result(fbb, names.first, names.second)));
    EXPECT_EQ(read.status, test::Status::passed) << "a name ends at its first zero byte";
    EXPECT_EQ(read.message, "");
}

TEST(TestElements, ListsOfDifferentLengths) {
    const test::Elements elements{{1.0, -2.5, 3.0}, {0, 1, 2, 254, 255}, true};
    EXPECT_EQ(roundTrip(elements), elements);
    const test::Elements empty;
    // Both lists are written although empty; the false flag is not.
    EXPECT_EQ(rootSlots(toBytes(empty)), (std::vector<int>{0, 1}));
    EXPECT_EQ(roundTrip(empty), empty);
}

} // namespace
} // namespace qov::comm
