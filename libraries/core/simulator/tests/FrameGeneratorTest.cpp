/*
 * Drives a FrameGenerator through its public calls and checks the answers, without running its
 * frame production. Most cases share a fixture that builds the generator over a scratch directory
 * and a set of signals, so each of them starts from a fresh machine and no stored update. Memory
 * traffic goes through comm::hdr, filled here with the block, the offset, the length and a
 * last-chunk flag. The two cases at the end construct generators directly, to check a refused
 * encoder and the creation of the data directory.
 */
#include "core/simulator/FrameGenerator.h"
#include "core/simulator/tests/Signals.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace qov {
namespace {

using simulatortest::GeneratorSignals;
using simulatortest::ScratchDirectory;

class FrameGeneratorTest : public ::testing::Test {
protected:
    ScratchDirectory dir;
    GeneratorSignals signals;
    // Must stay declared after dir and signals, since its initializer uses both. Members are
    // destroyed in reverse order, so the generator also goes before the signals and the directory.
    std::unique_ptr<FrameGenerator> machine = signals.make(dir.path.string());

    std::string fileText(const std::string& name) const {
        // A file that can't be opened reads as an empty string here, so a test for a missing file
        // has to ask the filesystem instead.
        std::ifstream in(dir.path / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(FrameGeneratorTest, StatusStaysInItsRanges) {
    for (int i = 0; i < 200; ++i) {
        const StatusInfo status = machine->getStatus();
        EXPECT_EQ(status.frameRate, 25.0);
        EXPECT_LE(status.percentA, 100);
        EXPECT_LE(status.batteryPercent, 100);
        EXPECT_LE(status.temperaturePercent, 100);
        EXPECT_GE(status.readingD, 20.0);
        EXPECT_LE(status.readingD, 48.0);
        EXPECT_GE(status.temperatureDegrees, 20.0);
        EXPECT_LE(status.temperatureDegrees, 48.0);
        EXPECT_EQ(status.readingA + status.readingB + status.readingC, 0.0);
        EXPECT_FALSE(status.fanDetected || status.fanEnabled || status.noContact);
        EXPECT_TRUE(status.thermistors.empty());
        EXPECT_TRUE(status.namedReadingsA.empty() && status.namedReadingsB.empty());
    }
}

TEST_F(FrameGeneratorTest, SelfTestsAnswerByType) {
    // The status is passed for each type, even the two without a test of their own; only the
    // message tells "unknown test" from a test that ran.
    const std::vector<std::pair<test::Type, std::string>> cases{
        {test::Type::voltage, "voltage tests passed"}, {test::Type::thermistor, "unknown test"},
        {test::Type::afe, "afe tests passed"},         {test::Type::fpga, "fpga tests passed"},
        {test::Type::msp, "msp tests passed"},         {test::Type::inactive, "unknown test"},
    };
    for (const auto& [type, text] : cases) {
        const test::Result result = machine->runTest(test::Run{type, {}});
        EXPECT_EQ(result.type, type);
        EXPECT_EQ(result.status, test::Status::passed);
        EXPECT_EQ(result.message, text);
    }
}

TEST_F(FrameGeneratorTest, SoftwareUpdateIsStoredOnceAndMatchedAfterwards) {
    const std::string image = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
    const std::string other = "fedcba";
    const auto* otherBytes = reinterpret_cast<const std::uint8_t*>(other.data());

    // Nothing is stored yet, so neither candidate can match.
    EXPECT_FALSE(machine->checkSoftwareVersion(bytes, image.size(), otherBytes, other.size()));
    // False means the image differed from the stored one and was written; the same request
    // repeated below answers true because the file now matches.
    EXPECT_FALSE(machine->requestSoftwareUpdate(bytes, image.size()));
    EXPECT_EQ(fileText("update.md5"), image);
    EXPECT_TRUE(machine->requestSoftwareUpdate(bytes, image.size()));
    EXPECT_TRUE(machine->checkSoftwareVersion(bytes, image.size(), otherBytes, other.size()));
    // Either of the two candidates may match, so the order of the pairs doesn't matter.
    EXPECT_TRUE(machine->checkSoftwareVersion(otherBytes, other.size(), bytes, image.size()));
    // The stored text is still the 16-byte image, and neither "fedcba" nor its first 3 bytes equal
    // it.
    EXPECT_FALSE(machine->checkSoftwareVersion(otherBytes, other.size(), otherBytes, 3));

    // A different image replaces the stored one.
    EXPECT_FALSE(machine->requestSoftwareUpdate(otherBytes, other.size()));
    EXPECT_EQ(fileText("update.md5"), other);
}

TEST_F(FrameGeneratorTest, EmptyUpdateMatchesAMissingFileAndWritesNothing) {
    // A missing file compares like an empty one, so zero bytes already match and no write follows.
    // The null pointer goes with length 0.
    EXPECT_TRUE(machine->requestSoftwareUpdate(nullptr, 0));
    EXPECT_FALSE(std::filesystem::exists(dir.path / "update.md5"));
}

TEST_F(FrameGeneratorTest, WritePastTheEndGrowsTheBlockWithZeros) {
    const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const auto block = driver::Block::tgcMemory;
    EXPECT_EQ(machine->getBlockSize(block), 0u);
    EXPECT_EQ(machine->readMemory(comm::hdr{block, 0, 1, false}), nullptr);

    // Offset 100 plus 10 bytes makes the block 110 long; the gap of 100 bytes before the data has
    // to read as zeros.
    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 100, 10, true}, bytes.data(), bytes.size()));
    EXPECT_EQ(machine->getBlockSize(block), 110u);
    const std::uint8_t* head = machine->readMemory(comm::hdr{block, 0, 100, false});
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(head, head + 100), std::vector<std::uint8_t>(100, 0));
    const std::uint8_t* tail = machine->readMemory(comm::hdr{block, 100, 10, false});
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(tail, tail + 10), bytes);
    // 100 + 11 = 111 is one byte past the end. The read is refused whole rather than shortened to
    // the 10 bytes that exist.
    EXPECT_EQ(machine->readMemory(comm::hdr{block, 100, 11, false}), nullptr);

    // A write inside the block overwrites without growing it.
    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 0, 2, false}, bytes.data(), 2));
    EXPECT_EQ(machine->getBlockSize(block), 110u);
    EXPECT_EQ(machine->readMemory(comm::hdr{block, 0, 1, false})[0], 1);
}

TEST_F(FrameGeneratorTest, RefusesNegativeOffsetsAndShortRanges) {
    const std::vector<std::uint8_t> bytes(16, 7);
    const auto block = driver::Block::tgcMemory;
    EXPECT_FALSE(machine->writeMemory(comm::hdr{block, -1, 16, true}, bytes.data(), bytes.size()));
    // The header promises 16 bytes but only 15 are handed over.
    EXPECT_FALSE(machine->writeMemory(comm::hdr{block, 0, 16, true}, bytes.data(), 15));
    // Offset 0x7fffffff plus 16 doesn't fit a signed 32-bit integer, so the end has to be computed
    // without wrapping.
    EXPECT_FALSE(machine->writeMemory(comm::hdr{block, 0x7fffffff, 16, true}, bytes.data(), 16));
    EXPECT_EQ(machine->getBlockSize(block), 0u);

    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 0, 16, true}, bytes.data(), bytes.size()));
    // The block now holds 16 bytes and -1 + 16 = 15 lies within them, so a check of the end alone
    // would let this read through.
    EXPECT_EQ(machine->readMemory(comm::hdr{block, -1, 16, false}), nullptr);
}

TEST_F(FrameGeneratorTest, ReadAnswersACopy) {
    std::vector<std::uint8_t> bytes(16, 7);
    const auto block = driver::Block::elementMemory;
    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 0, 16, true}, bytes.data(), bytes.size()));
    const std::uint8_t* read = machine->readMemory(comm::hdr{block, 0, 16, false});
    ASSERT_NE(read, nullptr);
    // The second write replaces the block's content while the first read's pointer is still held;
    // it must go on showing 7, not 9.
    bytes.assign(16, 9);
    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 0, 16, true}, bytes.data(), bytes.size()));
    EXPECT_EQ(read[0], 7);
}

TEST_F(FrameGeneratorTest, LastTestVectorChunkEmptiesTheBlock) {
    const std::vector<std::uint8_t> bytes(8, 1);
    const auto block = driver::Block::testVector;
    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 0, 8, false}, bytes.data(), bytes.size()));
    EXPECT_EQ(machine->getBlockSize(block), 8u);
    // The last flag ends the upload and drops the collected 16 bytes. The same flag on tgcMemory
    // leaves that block's data in place.
    ASSERT_TRUE(machine->writeMemory(comm::hdr{block, 8, 8, true}, bytes.data(), bytes.size()));
    EXPECT_EQ(machine->getBlockSize(block), 0u);
}

TEST_F(FrameGeneratorTest, FixedAnswers) {
    const RawDataResponseInfo raw = machine->requestRawData(RawDataRequestInfo{});
    EXPECT_EQ(raw, (RawDataResponseInfo{true, 1, 1024, "rawdata.tar"}));
    EXPECT_TRUE(machine->getImageInfo().streams.empty());
    EXPECT_FALSE(machine->getProbe());
    // Comparing addresses proves that both accessors return one and the same signal, and that the
    // next two hand back the signals given at construction.
    EXPECT_EQ(&machine->eventSignal(), &machine->streamedImageSignal());
    EXPECT_EQ(&machine->freezeSignal(), &signals.freeze);
    EXPECT_EQ(&machine->testResultSignal(), &signals.testResult);
}

TEST(FrameGeneratorConstruction, RefusesAnEmptyEncoder) {
    ScratchDirectory dir;
    GeneratorSignals signals;
    EXPECT_EQ(qov::test::errorOf([&] { signals.make(dir.path.string(), {}); }),
              "FrameGenerator needs an image encoder");
}

TEST(FrameGeneratorConstruction, CreatesItsDataDirectory) {
    ScratchDirectory dir;
    GeneratorSignals signals;
    // Neither level exists yet, so the constructor has to create the parent as well.
    const auto nested = dir.path / "a" / "b";
    signals.make(nested.string());
    EXPECT_TRUE(std::filesystem::is_directory(nested));
}

} // namespace
} // namespace qov
