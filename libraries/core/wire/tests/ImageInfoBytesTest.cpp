/*
 * Checks on the exact bytes of an ImageInfo and of a lone AudioInfo. Starting from a description
 * with as little as possible in it, the cases show which values are left out as zero, that a
 * reused Builder gives the same bytes as toBytes, and where the members of the audio record lie.
 */
#include "WireTest.h"

#include "core/image/ImageInfo.h"
#include "core/wire/Builder.h"
#include "core/wire/image_generated.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace qov::comm {
namespace {

using namespace testing;
namespace fb = wire::fb;

// The type has to be set because a default one cannot be written. vsound is cleared because its
// native default is not zero and would take a slot.
ImageInfo minimalInfo() {
    ImageInfo info;
    info.type = DataType::bPreScan;
    info.compression = CompressionType::none;
    info.vsound = 0.0;
    return info;
}

TEST(ImageInfoBytes, OnlyNamesAndLinesForAnAllZeroDescription) {
    const Bytes bytes = toBytes(minimalInfo());
    // Slots 1 and 2 hold the two names and slot 6 the empty line list.
    EXPECT_EQ(rootSlots(bytes), (std::vector<int>{1, 2, 6}));
    const auto* wire = flatbuffers::GetRoot<fb::ImageInfo>(bytes.data());
    EXPECT_EQ(wire->type()->str(), "B pre-scan");
    EXPECT_EQ(wire->compression()->str(), "none");

    // vsound is left out at 0.0 and -0.0, written at 1540.0 and at NaN.
    const std::pair<double, bool> speeds[] = {{0.0, false},
                                              {-0.0, false},
                                              {1540.0, true},
                                              {std::numeric_limits<double>::quiet_NaN(), true}};
    for (const auto& [vsound, written] : speeds) {
        ImageInfo info = minimalInfo();
        info.vsound = vsound;
        const std::vector<int> slots = rootSlots(toBytes(info));
        // Slot 5 is vsound. NaN compares unequal to zero, so it counts as a value and is written.
        EXPECT_EQ(std::count(slots.begin(), slots.end(), 5), written ? 1 : 0) << vsound;
    }

    // A present region of four zeros is left out like an absent one.
    ImageInfo zeroRoi = minimalInfo();
    zeroRoi.roi = prescan::ROI{};
    EXPECT_EQ(toBytes(zeroRoi), bytes);
    // A Doppler part whose only non-zero member is the sample count is written.
    ImageInfo doppler = minimalInfo();
    doppler.pwDoppler = PWDopplerInfo{0.0, 64, 0.0};
    EXPECT_EQ(rootSlots(toBytes(doppler)), (std::vector<int>{1, 2, 6, 10}));
}

TEST(ImageInfoBytes, PackAndToBytesGiveTheSameMessage) {
    ImageInfo info = minimalInfo();
    info.size = {256, 64, 1};
    info.lines = {{0, 0, -10}, {63, 63, 10}};
    info.spectral = SpectralInfo{100, 200, sequence::DuplexMode::bimage};
    const Bytes once = toBytes(info);
    EXPECT_EQ(toBytes(info), once);
    Builder builder;
    ImageInfo other = info;
    other.color = ColorInfo{CfiType::power, 1.0, 2.0};
    // Packing a description with a color part first shows that the second pack starts afresh:
    // anything left over would make the bytes differ from a single toBytes.
    pack(other, builder);
    pack(info, builder);
    EXPECT_EQ(Bytes(builder.data(), builder.data() + builder.size()), once);
}

TEST(ImageInfoBytes, AudioRecordStandsAlone) {
    EXPECT_TRUE(toBytes(AudioInfo{}).empty());
    EXPECT_TRUE(toBytes(AudioInfo{0, 0, -0.0}).empty());
    // Two one-byte members, six bytes of zero padding, then the eight-byte rate. The zero rate is
    // included because the struct is written whole or not at all.
    EXPECT_EQ(toBytes(AudioInfo{2, 16, 0.0}),
              (Bytes{2, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    const Bytes rateOnly = toBytes(AudioInfo{0, 0, 8000.0});
    ASSERT_EQ(rateOnly.size(), 16u);
    EXPECT_EQ(Bytes(rateOnly.begin(), rateOnly.begin() + 8), Bytes(8, 0));
    double rate = 0.0;
    std::memcpy(&rate, rateOnly.data() + 8, 8);
    EXPECT_EQ(rate, 8000.0);
}

} // namespace
} // namespace qov::comm
