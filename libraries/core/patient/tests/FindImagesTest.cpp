/*
 * Checks which records findMatchedImages and findSelectedImages pick from one small fixed list.
 * The cases compare record indices, so they cover the order of the result as well as its content.
 * The last test adds records whose stream has no description and also watches the log.
 */
#include "core/patient/FindImages.h"

#include "core/image/InfoMap.h"
#include "core/log/Hub.h"
#include "core/patient/ImageRecord.h"
#include "core/patient/ImageSelection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::patient {
namespace {

// The enum is unscoped so that its values convert to the integer keys of records and InfoMap;
// unknown is deliberately absent from infos below.
enum Key : std::uint32_t { bPre = 1, mPre = 2, bPost = 3, unknown = 9 };

ImageInfo infoOf(DataType type) {
    ImageInfo info;
    info.type = type;
    return info;
}

// Against these types, image index 1 selects the mPre records and index 0 the bPre ones, while
// bPost has no index and can be reached only as a range end or through a list.
const InfoMap infos{{bPre, infoOf(DataType::bPreScan)},
                    {mPre, infoOf(DataType::mPreScan)},
                    {bPost, infoOf(DataType::bPostScan)}};

// Records 0 to 7: (frame id, time, stream key).
const std::vector<ImageRecord> records{
    {"0.jpg", 10, 100, bPre}, {"1.jpg", 11, 100, mPre}, {"2.jpg", 12, 200, bPre},
    {"3.jpg", 13, 200, mPre}, {"4.jpg", 14, 300, mPre}, {"5.jpg", 15, 300, bPost},
    {"6.jpg", 16, 400, mPre}, {"7.jpg", 16, 400, mPre},
};

std::vector<int> indicesOf(const std::vector<const ImageRecord*>& picked) {
    std::vector<int> indices;
    for (const ImageRecord* record : picked) {
        // The pointer difference is an index only because the functions return pointers into
        // records itself; results from a copy of the list cannot be passed here.
        indices.push_back(static_cast<int>(record - records.data()));
    }
    return indices;
}

ImageSelection byMatches(std::vector<ImageMatch> matches) {
    ImageSelection selection;
    selection.matches = std::move(matches);
    return selection;
}

ImageSelection byRange(std::int32_t imageIndex, ImageMatch from, ImageMatch to) {
    ImageSelection selection;
    selection.imageIndex = imageIndex;
    selection.range = ImageSelection::Range{from, to};
    // This match is record 0, so a range that wrongly read the list would show up as an extra
    // index 0, for example where {1, 3, 4} is expected.
    selection.matches = {{10, 100}}; // ignored when there is a range
    return selection;
}

// Records 6 and 7 share id and time, which shows that one match can pick several records, while a
// match listed twice still yields its record once.
TEST(FindMatchedImages, PicksListedRecordsInRecordOrderOnce) {
    const struct {
        const char* name;
        std::vector<ImageMatch> matches;
        std::vector<int> expected;
    } cases[] = {
        {"none listed", {}, {}},
        {"list order does not matter", {{14, 300}, {11, 100}}, {1, 4}},
        {"a match listed twice picks once", {{12, 200}, {12, 200}}, {2}},
        {"equal records are both picked", {{16, 400}}, {6, 7}},
        {"unknown matches are ignored", {{99, 1}, {13, 200}, {13, 999}}, {3}},
        {"both fields must match", {{10, 200}, {12, 100}}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indicesOf(findMatchedImages(records, c.matches)), c.expected) << c.name;
    }
    EXPECT_TRUE(findMatchedImages({}, {{10, 100}}).empty());
}

// In the case with ends {10, 100} and {15, 300}, records 0 and 5 are picked as ends despite their
// types, and 1, 3 and 4 as image 1 within the times. Record 2 has the wrong type, and 6 and 7 lie
// after 300. Ends with frame id 99 match no record, so those cases test the time limits alone.
TEST(FindSelectedImages, JoinsThePicksOfAllSelectionsInRecordOrder) {
    const struct {
        const char* name;
        std::vector<ImageSelection> selections;
        std::vector<int> expected;
    } cases[] = {
        {"no selections", {}, {}},
        {"record order, not selection order",
         {byMatches({{15, 300}}), byMatches({{11, 100}})},
         {1, 5}},
        {"picked by two selections, listed once",
         {byMatches({{12, 200}, {14, 300}}), byMatches({{14, 300}})},
         {2, 4}},
        {"a range picks its ends whatever their type",
         {byRange(1, {10, 100}, {15, 300})},
         {0, 1, 3, 4, 5}},
        {"a range picks the set's image within the ends, both included",
         {byRange(1, {99, 100}, {99, 300})},
         {1, 3, 4}},
        {"image 0 is the B-mode image; B post-scan has none",
         {byRange(0, {99, 100}, {99, 400})},
         {0, 2}},
        {"a reversed range picks its ends only", {byRange(1, {14, 300}, {11, 100})}, {1, 4}},
        {"ranges and lists together",
         {byRange(0, {99, 200}, {99, 200}), byMatches({{16, 400}})},
         {2, 6, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(indicesOf(findSelectedImages(records, c.selections, infos)), c.expected)
            << c.name;
    }
}

TEST(FindSelectedImages, ARecordWithoutAStreamDescriptionIsLeftOutOfRangesAndLoggedOnce) {
    // The picks point into this copy, so the test compares paths instead of using indicesOf.
    std::vector<ImageRecord> withUnknown = records;
    withUnknown.push_back({"8.jpg", 17, 150, unknown});
    withUnknown.push_back({"9.jpg", 18, 500, unknown});
    withUnknown.push_back({"10.jpg", 19, 160, unknown});
    std::vector<std::string> warnings;
    const auto connection = log::connect(
        log::Level::warn, [&](const log::Info&, const auto& text) { warnings.push_back(*text); });

    // The range is applied first, so 10.jpg is counted as missing a description before the list
    // picks it. 9.jpg equals the upper end and is picked without a lookup.
    const auto picked = findSelectedImages(
        withUnknown, {byRange(1, {99, 100}, {18, 500}), byMatches({{19, 160}})}, infos);

    std::vector<std::string> paths;
    for (const ImageRecord* record : picked) {
        paths.push_back(record->path);
    }
    // 8.jpg lies within the range but cannot be tested; 9.jpg is an end; 10.jpg is listed.
    EXPECT_EQ(paths, (std::vector<std::string>{"1.jpg", "3.jpg", "4.jpg", "6.jpg", "7.jpg", "9.jpg",
                                               "10.jpg"}));
    // Both 8.jpg and 10.jpg lack a description when the range tests them, yet they share one
    // warning.
    EXPECT_EQ(warnings.size(), 1u);
}

} // namespace
} // namespace qov::patient
