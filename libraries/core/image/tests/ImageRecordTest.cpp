/*
 * Checks stream descriptions, the map that holds them by stream id, and the image records that
 * look their description up in it. The helpers build descriptions directly, without YAML, and
 * InfoMap is then asked for a centre stream, for the streams of a context, or for differences. An
 * Image joins bytes, a tag, a hardware id and a shared map, while a LoadedImage gets its bytes
 * from a loader callback. The fixture builds a new map per test, so no state passes between tests.
 */
#include "core/image/Context.h"
#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/InfoMap.h"
#include "core/image/LoadedImage.h"
#include "core/testsupport/ErrorOf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qov {
namespace {

// Size is samples per line, number of lines, bytes per sample. Fields not set here keep their
// defaults, so calls with equal arguments give equal descriptions.
ImageInfo stream(DataType type, Size size = {64, 32, 1}, std::vector<LineInfo> lines = {}) {
    ImageInfo info;
    info.type = type;
    info.size = size;
    info.lines = std::move(lines);
    return info;
}

ImageInfo steered(double firstAngle) {
    return stream(DataType::bPreScan, {64, 32, 1}, {{0, 0, firstAngle}, {31, 31, firstAngle}});
}

std::vector<double> rxElements(const ImageInfo& info) {
    std::vector<double> values;
    for (const LineInfo& line : info.lines) {
        values.push_back(line.rxElement);
    }
    return values;
}

TEST(ImageInfoLines, CompactionKeepsTheEndsOnlyOfAStraightList) {
    // Each field moves by a constant step, +1, -2 and +0.5 per line, so the two ends are enough to
    // rebuild the lines between them.
    const std::vector<LineInfo> straight{{0, 9, 0}, {1, 7, 0.5}, {2, 5, 1}, {3, 3, 1.5}};
    ImageInfo info = stream(DataType::bPreScan, {64, 4, 1}, straight);
    info.compactLines();
    EXPECT_EQ(rxElements(info), (std::vector<double>{0, 3}));
    EXPECT_EQ(info.lines.back().angle, 1.5);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each row bends one field of one line. A deviation of 1e-5 in either direction already keeps
    // all four lines, and a NaN must count as bent although ordered comparisons with it are false.
    const struct {
        std::size_t line;
        double LineInfo::*member;
        double value;
    } bent[] = {
        {1, &LineInfo::rxElement, 1 + 1e-5},
        {2, &LineInfo::angle, 1 - 1e-5},
        {1, &LineInfo::angle, nan},
    };
    for (const auto& b : bent) {
        // compactLines changes the record in place, so each row starts from a new copy.
        ImageInfo kept = stream(DataType::bPreScan, {64, 4, 1}, straight);
        kept.lines[b.line].*b.member = b.value;
        kept.compactLines();
        EXPECT_EQ(kept.lines.size(), 4u) << b.line << " " << b.value;
    }

    ImageInfo two = stream(DataType::bPreScan, {64, 4, 1}, {{0, 0, 0}, {3, 3, 0}});
    two.compactLines();
    EXPECT_EQ(two.lines.size(), 2u);
}

TEST(ImageInfoContext, FixedTableOfDataTypes) {
    // boost::none marks a type that belongs to no context, which also holds for the bare value 13.
    // layer() has to agree with contextOf in each row.
    const struct {
        DataType type;
        boost::optional<ContextType> context;
    } table[] = {
        {DataType::bPreScan, ContextType::bColor},
        {DataType::bPostScan, boost::none},
        {DataType::needlePreScan, ContextType::bColor},
        {DataType::colorPreScan, ContextType::bColor},
        {DataType::mPreScan, ContextType::spectrum},
        {DataType::pwSpectrum, ContextType::spectrum},
        {DataType::vibroElastographyImage, ContextType::vibro},
        {DataType::strainPreScan, ContextType::bColor},
        {DataType::elementPreScan, ContextType::bColor},
        {DataType::rf, boost::none},
        {DataType::i, boost::none},
        {DataType::q, boost::none},
        {DataType::iq, boost::none},
        {static_cast<DataType>(13), boost::none},
    };
    for (const auto& row : table) {
        EXPECT_TRUE(contextOf(row.type) == row.context) << static_cast<int>(row.type);
        EXPECT_TRUE(stream(row.type).layer() == row.context) << static_cast<int>(row.type);
    }
    EXPECT_TRUE(stream(DataType::colorPreScan).isColor());
    EXPECT_TRUE(stream(DataType::strainPreScan).isStrain());
    EXPECT_FALSE(stream(DataType::bPreScan).isColor());
}

TEST(InfoMapCentre, UnsteeredCandidateWinsUnlessTwoAre) {
    // Candidates are the bPreScan streams. Stream 1 comes first but is steered by 5, so the
    // unsteered stream 2 replaces it.
    EXPECT_EQ(InfoMap({{1, steered(5)}, {2, steered(0)}}).centerStream(), 2u);
    EXPECT_EQ(InfoMap({{1, steered(0)}, {2, steered(5)}}).centerStream(), 1u);
    EXPECT_EQ(InfoMap({{1, stream(DataType::bPreScan)}, {2, stream(DataType::iq)}}).centerStream(),
              1u);
    // A later candidate without lines, or steered, never displaces the first.
    EXPECT_EQ(InfoMap({{1, steered(5)}, {2, stream(DataType::bPreScan)}}).centerStream(), 1u);
    // Other types are not candidates, whatever their lines.
    EXPECT_EQ(InfoMap({{1, stream(DataType::colorPreScan, {64, 32, 1}, {{0, 0, 0}, {1, 1, 0}})},
                       {2, steered(5)}})
                  .centerStream(),
              2u);

    // Two unsteered candidates leave no way to choose, so hasCenterFrame is false and both getters
    // throw. The number in the message is the map's size, 2 here and 0 for the empty map.
    const InfoMap ambiguous{{1, steered(0)}, {2, steered(0)}};
    EXPECT_FALSE(ambiguous.hasCenterFrame());
    EXPECT_EQ(test::errorOf([&] { ambiguous.centerFrame(); }),
              "Cannot find center frame for info with: 2");
    EXPECT_EQ(test::errorOf([&] { ambiguous.centerStream(); }),
              "Cannot find center stream for info with: 2");
    EXPECT_EQ(test::errorOf([] { InfoMap().centerFrame(); }),
              "Cannot find center frame for info with: 0");

    // A sole candidate is the centre even when steered.
    const InfoMap single{{7, steered(3)}};
    EXPECT_TRUE(single.hasCenterFrame());
    EXPECT_EQ(single.centerFrame(), steered(3));
}

TEST(InfoMapQueries, CountsAndFindsByContextAndType) {
    // Streams 1 and 2 share bColor, 3 and 4 share spectrum, and rf has no context. Where two
    // streams fit a lookup below, the lower id is returned; a miss gives a null pointer.
    const auto map = InfoMap::make({{1, stream(DataType::colorPreScan)},
                                    {2, stream(DataType::bPreScan)},
                                    {3, stream(DataType::pwSpectrum)},
                                    {4, stream(DataType::mPreScan)},
                                    {5, stream(DataType::rf)}});
    EXPECT_EQ(map->count(ContextType::bColor), 2u);
    EXPECT_EQ(map->count(ContextType::spectrum), 2u);
    EXPECT_EQ(map->count(ContextType::vibro), 0u);
    EXPECT_EQ(map->findContext(ContextType::bColor)->first, 1u);
    EXPECT_EQ(map->contextStream(ContextType::spectrum)->first, 3u);
    EXPECT_EQ(map->firstWithIndex()->first, 3u);
    EXPECT_EQ(map->findType(DataType::bPreScan)->first, 2u);
    EXPECT_EQ(map->findType(DataType::vibroElastographyImage), nullptr);
    EXPECT_EQ(findType(map, DataType::rf)->first, 5u);
    // The free functions take the map pointer itself and accept null, giving null back.
    EXPECT_EQ(findType(nullptr, DataType::rf), nullptr);
    EXPECT_EQ(findContext(nullptr, ContextType::bColor), nullptr);
    EXPECT_EQ(InfoMap().firstWithIndex(), nullptr);
}

TEST(InfoMapQueries, DiffersOnlyInTheShapeOfTheContext) {
    const InfoMap base{{1, stream(DataType::bPreScan)}, {2, stream(DataType::pwSpectrum)}};
    // Ids and sizes within the given context count, but line geometry does not: the last row keeps
    // the 64 by 32 size and adds steered lines. Changes in another context are ignored.
    const struct {
        const char* what;
        InfoMap other;
        bool differs;
    } cases[] = {
        {"same", base, false},
        {"other key, same count",
         {{3, stream(DataType::bPreScan)}, {2, stream(DataType::pwSpectrum)}},
         true},
        {"one more", {{1, stream(DataType::bPreScan)}, {4, stream(DataType::colorPreScan)}}, true},
        {"lines per frame",
         {{1, stream(DataType::bPreScan, {64, 33, 1})}, {2, stream(DataType::pwSpectrum)}},
         true},
        {"other context changed",
         {{1, stream(DataType::bPreScan)}, {2, stream(DataType::pwSpectrum, {1, 1, 1})}},
         false},
        {"same shape, other lines", {{1, steered(4)}, {2, stream(DataType::pwSpectrum)}}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base.differs(c.other, ContextType::bColor), c.differs) << c.what;
    }
    // Row 4 is "other context changed"; asked about spectrum, the same pair does differ. The index
    // is fixed, so inserting a row before it means adjusting it here.
    EXPECT_TRUE(base.differs(cases[4].other, ContextType::spectrum));
}

TEST(InfoMapQueries, EqualityComparesKeysAndDescriptions) {
    const InfoMap a{{1, steered(0)}, {2, steered(5)}};
    EXPECT_EQ(a, (InfoMap{{1, steered(0)}, {2, steered(5)}}));
    EXPECT_NE(a, (InfoMap{{1, steered(0)}, {3, steered(5)}}));
    EXPECT_NE(a, (InfoMap{{1, steered(0)}, {2, steered(6)}}));
    EXPECT_NE(a, (InfoMap{{1, steered(0)}}));
}

class ImageRecord : public ::testing::Test {
protected:
    std::shared_ptr<const InfoMap> map =
        InfoMap::make({{1, stream(DataType::bPreScan)}, {2, stream(DataType::colorPreScan)}});
    // The length is fixed at 4, so text must hold at least four characters.
    std::shared_ptr<const DataBlock> bytes(const char* text) {
        return std::make_shared<const DataBlock>(4, text);
    }
};

TEST_F(ImageRecord, EqualityIgnoresTheBytes) {
    // Arguments are bytes, stream id, hardware id, time and map. Equality looks at the description
    // of the image's own stream, so a map that lacks stream 2 still matches below.
    const Image image(bytes("abcd"), 1, 7, 1000, map);
    EXPECT_EQ(image, Image(bytes("wxyz"), 1, 7, 1000, map));
    // A map of its own with an equal description is as good.
    EXPECT_EQ(image, Image(nullptr, 1, 7, 1000, InfoMap::make({{1, stream(DataType::bPreScan)}})));
    EXPECT_NE(image, Image(bytes("abcd"), 1, 8, 1000, map));
    EXPECT_NE(image, Image(bytes("abcd"), 1, 7, 1001, map));
    EXPECT_NE(image, Image(bytes("abcd"), 1, 7, 1000,
                           InfoMap::make({{1, stream(DataType::bPreScan, {64, 31, 1})}})));

    // Repeats the stream id and time of image, so the mismatch has to come from the rest of the
    // tag, here a checksum of 5.
    auto tagged = std::make_shared<FrameTag>();
    tagged->streamId = 1;
    tagged->timestamp = 1000;
    tagged->checksum = 5;
    EXPECT_NE(image, Image(bytes("abcd"), tagged, 7, map));
    EXPECT_NE(image, Image(bytes("abcd"), nullptr, 7, map));
}

TEST_F(ImageRecord, ReadsItsStreamFromTheMap) {
    const Image image(bytes("abcd"), 2, 7, 1000, map);
    EXPECT_EQ(image.streamId(), 2u);
    EXPECT_EQ(image.time(), 1000u);
    EXPECT_EQ(image.size(), 4u);
    EXPECT_EQ(image.data()[3], 'd');
    EXPECT_EQ(image.info().type, DataType::colorPreScan);

    // An image can be built with a stream id the map lacks; the lookup throws later. Comparison
    // reads the description too, so even comparing lost with itself throws. A null map gives the
    // same exception.
    const Image lost(bytes("abcd"), 3, 7, 1000, map);
    EXPECT_THROW(lost.info(), std::out_of_range);
    EXPECT_THROW((void)(lost == lost), std::out_of_range);
    EXPECT_THROW(Image(nullptr, 1, 7, 1000, nullptr).info(), std::out_of_range);

    // Without a tag the time reads as 0 instead of failing.
    const Image untagged(nullptr, nullptr, 3, map);
    EXPECT_EQ(untagged.size(), 0u);
    EXPECT_EQ(untagged.data(), nullptr);
    EXPECT_EQ(untagged.time(), 0u);
}

TEST_F(ImageRecord, MatchesNameImagesByIdAndTime) {
    auto images = std::make_shared<const std::vector<Image>>(
        std::vector<Image>{Image(nullptr, 1, 7, 1000, map), Image(nullptr, 2, 9, 3000, map)});
    EXPECT_EQ(toMatches(images), (std::vector<ImageMatch>{{7, 1000}, {9, 3000}}));
    EXPECT_TRUE(toMatches(nullptr).empty());
    EXPECT_TRUE(isMatch({9, 3000}, (*images)[1]));
    EXPECT_FALSE(isMatch({9, 1000}, (*images)[1]));
    EXPECT_FALSE(isMatch({7, 3000}, (*images)[1]));
}

TEST_F(ImageRecord, LoadedImageLoadsWithItsStreamDescription) {
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = 2;
    tag->timestamp = 5000;
    int loads = 0;
    // Counts its calls and checks what it is handed: the description of the tag's stream 2, the
    // hardware id and the tag's time.
    const auto loader = [&](const ImageInfo& info, std::uint32_t id, std::uint64_t time) {
        ++loads;
        EXPECT_EQ(info.type, DataType::colorPreScan);
        EXPECT_EQ(id, 11u);
        EXPECT_EQ(time, 5000u);
        return std::make_shared<const DataBlock>(4, "load");
    };
    // The size is given up front, so size() answers 1234 although the loaded block has 4 bytes.
    const LoadedImage stored(1234, tag, 11, map, loader);
    EXPECT_EQ(stored.size(), 1234u);
    const Image image = stored.load();
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(image.tag(), tag);
    EXPECT_EQ(image.hardwareId(), 11u);
    EXPECT_EQ(image.infoMap(), map);
    EXPECT_EQ(image.data()[0], 'l');
    EXPECT_EQ(stored.toImage(), image);

    // A copy, because stored still shares the first tag. Stream 4 is not in the map, so load
    // throws before the loader runs; the second counted call is the one toImage made above.
    auto lostTag = std::make_shared<FrameTag>(*tag);
    lostTag->streamId = 4;
    EXPECT_THROW(LoadedImage(1, lostTag, 11, map, loader).load(), std::out_of_range);
    EXPECT_EQ(loads, 2);
}

} // namespace
} // namespace qov
