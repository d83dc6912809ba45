/*
 * Checks how frames are picked from a recording, once by pairs of id and time and once by the
 * contexts of a capture. The tests share a table of six frames on two streams. They compare
 * positions in the file list instead of whole records, so wrong order and repeats show.
 */
#include "gui/patient/SelectFiles.h"

#include "Frames.h"

#include "core/exam/Capture.h"
#include "core/image/InfoMap.h"

#include <gtest/gtest.h>

namespace qov::patient {
namespace {

using test::describe;

enum Stream : std::uint32_t { bStream = 0, mStream = 1 };

FileInfo frame(std::uint32_t id, std::uint64_t time, std::uint32_t stream) {
    FileInfo f;
    f.filename = std::to_string(id);
    f.hardwareId = id;
    f.timestamp = time;
    f.streamId = stream;
    return f;
}

const InfoMap infos{{bStream, describe(1, 1, 1, CompressionType::none, DataType::bPreScan)},
                    {mStream, describe(1, 1, 1, CompressionType::none, DataType::mPreScan)}};

// Frames 0 to 5: (id, time, stream).
const std::vector<FileInfo> frames{frame(10, 100, bStream), frame(11, 100, mStream),
                                   frame(12, 200, bStream), frame(13, 300, mStream),
                                   frame(14, 400, bStream), frame(15, 500, mStream)};

// Turns the returned pointers into positions by subtracting the start of `all`. They must point
// into that same vector, since subtracting pointers into different arrays is undefined.
template <typename Record>
std::vector<int> indicesOf(const std::vector<const Record*>& picked,
                           const std::vector<Record>& all) {
    std::vector<int> indices;
    for (const Record* record : picked) {
        indices.push_back(static_cast<int>(record - all.data()));
    }
    return indices;
}

exam::Context rangeContext(ContextType type, exam::ImageRef first, exam::ImageRef last) {
    exam::Context context;
    context.context = type;
    context.range = exam::ImageRange{first, last, boost::none};
    return context;
}

TEST(SelectFiles, MatchesIdAndTimeTogetherInFileOrder) {
    CineSection section;
    section.files = frames;
    // {11, 200} joins the id of frame 1 with the time of frame 2 and so matches nothing. {14, 400}
    // is asked for first but still comes out second.
    EXPECT_EQ(indicesOf(selectFiles(section, {{14, 400}, {10, 100}, {11, 200}}), section.files),
              (std::vector<int>{0, 4}));
    EXPECT_TRUE(selectFiles(section, {}).empty());
}

TEST(SelectCaptureFiles, RangesPickTheirContextsFramesBetweenTheEndsAndTheEndsAlways) {
    struct Case {
        const char* name;
        std::vector<exam::Context> contexts;
        std::vector<int> expected;
    };
    exam::Context listed;
    listed.images = {{15, 500}, {12, 200}, {12, 999}};
    exam::Context wide;
    // Cut to 32 bits this id would be 12 and match frame 2, so the empty result expected below
    // shows that the full value counts.
    wide.images = {{(std::int64_t{1} << 32) + 12, 200}};
    // In the spectrum range frame 2 is taken as an end, while frame 4 on the same B stream lies
    // inside and is left out.
    const Case cases[] = {
        {"B range", {rangeContext(ContextType::bColor, {10, 100}, {14, 400})}, {0, 2, 4}},
        // The ends are taken whatever their stream; the inside only from the range's context.
        {"spectrum range", {rangeContext(ContextType::spectrum, {12, 200}, {15, 500})}, {2, 3, 5}},
        {"list", {listed}, {2, 5}},
        {"two contexts, no repeats",
         {rangeContext(ContextType::bColor, {12, 200}, {14, 400}), listed},
         {2, 4, 5}},
        {"id beyond 32 bits", {wide}, {}},
        {"range end beyond 32 bits",
         {rangeContext(ContextType::bColor, {10, 100}, {(std::int64_t{1} << 32) + 14, 400})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exam::Capture capture;
        capture.contexts = c.contexts;
        EXPECT_EQ(indicesOf(selectCaptureFiles(frames, capture, infos), frames), c.expected);
    }
}

} // namespace
} // namespace qov::patient
