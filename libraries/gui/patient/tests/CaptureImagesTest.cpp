/*
 * Exercises the loading of cine packages and captures against real files in a temporary folder.
 * The tests first build the image list and then call image() on its records, which separates what
 * fails during listing from what fails when a frame is read. They cover order, stream lookup,
 * stored and decoded sizes, side files, names and links that lead elsewhere, and selections.
 */
#include "gui/patient/CaptureImages.h"

#include "Frames.h"

#include "core/exam/Capture.h"
#include "core/image/FrameTag.h"
#include "core/image/InfoMap.h"
#include "core/testsupport/ErrorOf.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qov::patient {
namespace {

using exam::LoadCompressed;
using qov::test::errorOf;
using namespace test;

FileInfo file(const std::string& name, std::uint32_t id, std::uint64_t time,
              boost::optional<std::uint32_t> stream = boost::none) {
    FileInfo f;
    f.filename = name;
    f.hardwareId = id;
    f.timestamp = time;
    f.streamId = stream;
    return f;
}

// The tests give the frames of one list different times, so the times alone show which frames were
// loaded and in what order.
std::vector<std::uint64_t> timesOf(const LoadedImages& images) {
    std::vector<std::uint64_t> times;
    for (const LoadedImage& image : images.images) {
        times.push_back(image.time());
    }
    return times;
}

class CaptureImages : public ::testing::Test {
protected:
    // The empty x.svg is there to be refused as a pictogram, while y.svg and grey have content
    // that the tests compare.
    void SetUp() override {
        ASSERT_TRUE(writeFile(path("a.png"), encoded(greyImage(6, 4), "PNG")));
        ASSERT_TRUE(writeFile(path("b.png"), encoded(greyImage(6, 4), "PNG")));
        ASSERT_TRUE(writeFile(path("grey"), "MAP"));
        ASSERT_TRUE(writeFile(path("x.svg"), ""));
        ASSERT_TRUE(writeFile(path("y.svg"), "<svg/>"));
    }

    QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }

    /// One section without "streams": two PNG frames listed out of time order.
    CinePackage package() const {
        CinePackage p;
        CineSection section;
        section.info = describe(6, 4, 1, CompressionType::png);
        // Listed with time 200 before 100, so that a result of 100, 200 proves sorting rather than
        // file order.
        section.files = {file("b.png", 2, 200), file("a.png", 1, 100)};
        p.sections = {section};
        p.maps = {{"grey", boost::none}};
        p.pictograms = {{"y", "y.svg"}};
        return p;
    }

    QTemporaryDir dir;
};

TEST_F(CaptureImages, ACineLoadsInTimeOrderUnderStreamZeroAndDecodesInModeOne) {
    const auto images = loadCineImages(QDir(dir.path()), package(), LoadCompressed::decode);
    EXPECT_EQ(timesOf(*images), (std::vector<std::uint64_t>{100, 200}));
    // A cine package has no probe fields, so the probe is expected to be the default value.
    EXPECT_EQ(images->probe, NamedOptionalText());
    EXPECT_EQ(images->maps, (std::map<QString, QByteArray>{{"grey", "MAP"}}));
    EXPECT_EQ(images->pictograms, (std::map<QString, QByteArray>{{"y", "<svg/>"}}));
    for (const LoadedImage& image : images->images) {
        EXPECT_EQ(image.streamId(), 0u);
        EXPECT_EQ(image.info().compression, CompressionType::none);
        // 6 samples x 4 lines x 1 byte make 24, known from the description before decoding; the
        // next check decodes and must arrive at the same number.
        EXPECT_EQ(image.size(), 24u);
        EXPECT_EQ(image.image().size(), 24u);
    }
    EXPECT_EQ(images->images[0].hardwareId(), 1u);

    // In stored mode the description keeps its compression, and the size is the length of the PNG
    // file instead of 24.
    const auto stored = loadCineImages(QDir(dir.path()), package(), LoadCompressed::stored);
    EXPECT_EQ(stored->images[0].info().compression, CompressionType::png);
    EXPECT_EQ(stored->images[0].size(),
              static_cast<std::uint64_t>(QFileInfo(path("a.png")).size()));
}

TEST_F(CaptureImages, StreamsKeyTheDescriptionsAndAnUnknownStreamFailsTheLoad) {
    CinePackage p = package();
    CineSection& section = p.sections[0];
    // Stream 4 is known through the first member of StreamInfo and stream 5 through the map beside
    // it.
    section.streams = StreamInfo{4, {{5, describe(6, 4, 1, CompressionType::none)}}};
    // No file named raw is created: listing in decode mode takes the size from the description and
    // does not need the file.
    section.files = {file("a.png", 1, 100, 4u), file("raw", 2, 200, 5u)};
    const auto images = loadCineImages(QDir(dir.path()), p, LoadCompressed::decode);
    ASSERT_EQ(images->images.size(), 2u);
    EXPECT_EQ(images->images[0].streamId(), 4u);
    EXPECT_EQ(images->images[1].streamId(), 5u);
    // Both records share one map instead of holding a copy each.
    EXPECT_EQ(images->images[0].infoMap(), images->images[1].infoMap());

    // Stream 6 has no description. The whole load throws; the frame is not silently dropped from
    // the list.
    section.files.push_back(file("b.png", 3, 300, 6u));
    EXPECT_THROW(loadCineImages(QDir(dir.path()), p, LoadCompressed::decode), std::out_of_range);
}

TEST_F(CaptureImages, SideFilesMustBeInsideTheFolderAndNotEmpty) {
    QTemporaryDir outside;
    // The target has content, so a refusal of the absolute path or of the link cannot come from
    // the rule against empty files.
    ASSERT_TRUE(writeFile(QDir(outside.path()).filePath("secret.svg"), "SECRET"));
    ASSERT_TRUE(QFile::link(QDir(outside.path()).filePath("secret.svg"), path("link.svg")));
    struct Case {
        QString file;
        std::string error;
    } const cases[] = {
        {"x.svg", "Failed to load pictogram 'x' from x.svg"},
        {"missing.svg", "Failed to load pictogram 'x' from missing.svg"},
        {"../secret.svg", "Failed to load pictogram 'x' from ../secret.svg"},
        {QDir(outside.path()).filePath("secret.svg"),
         "Failed to load pictogram 'x' from " + outside.path().toStdString() + "/secret.svg"},
        {"link.svg", "Failed to load pictogram 'x' from link.svg"},
    };
    // Empty, missing and outside files give the same form of message, with the file name as
    // written in the package. These errors come from the load itself, unlike those of frames.
    for (const Case& c : cases) {
        CinePackage p = package();
        p.pictograms = {{"x", c.file}};
        EXPECT_EQ(errorOf([&] { loadCineImages(QDir(dir.path()), p, LoadCompressed::stored); }),
                  c.error);
    }
    CinePackage p = package();
    // A map without a file name of its own is looked up under its map name, which is why ../grey
    // appears twice in the message.
    p.maps = {{"../grey", boost::none}};
    EXPECT_EQ(errorOf([&] { loadCineImages(QDir(dir.path()), p, LoadCompressed::stored); }),
              "Failed to load map '../grey' from ../grey");
}

TEST_F(CaptureImages, FrameNamesOtherThanPlainFileNamesLoadAsMissingFiles) {
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath("secret.png");
    ASSERT_TRUE(writeFile(secret, encoded(greyImage(6, 4), "PNG")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // A real image in the subfolder shows that sub/a.png is turned down for the form of its name
    // and not because the file is absent.
    ASSERT_TRUE(writeFile(path("sub/a.png"), encoded(greyImage(6, 4), "PNG")));
    // Both temporary folders have the same parent, so this relative path leads to an existing
    // file.
    const std::string relative =
        "../" + QDir(outside.path()).dirName().toStdString() + "/secret.png";
    // The length 10 keeps the zero character inside the string: 5 characters of a.png, the zero,
    // then 4 of .txt. Without it the string would end at a.png, which is a plain name and would
    // load.
    const std::string names[] = {secret.toStdString(),
                                 relative,
                                 "sub/a.png",
                                 "sub\\a.png",
                                 "./a.png",
                                 std::string("a.png\0.txt", 10),
                                 ".",
                                 "..",
                                 ""};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        CinePackage p = package();
        p.sections[0].files = {file(name, 1, 100)};
        const auto images = loadCineImages(QDir(dir.path()), p, LoadCompressed::stored);
        ASSERT_EQ(images->images.size(), 1u);
        EXPECT_EQ(images->images[0].size(), 0u); // never asked for its size
        // A zero character in the name is expected to appear in the message as a backslash
        // followed by the digit 0.
        const QString shown = QDir(dir.path())
                                  .absoluteFilePath(QString::fromStdString(name))
                                  .replace(QChar(0), QStringLiteral("\\0"));
        EXPECT_EQ(errorOf([&] { images->images[0].image(); }),
                  "Missing image file at '" + shown.toStdString() + "' for image 1 at 100ns");
    }
}

TEST_F(CaptureImages, AFrameFileMadeALinkOutOfTheFolderAfterListingIsNotOpened) {
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath("secret.png");
    ASSERT_TRUE(writeFile(secret, encoded(greyImage(6, 4), "PNG")));
    CinePackage p = package();
    // later.png does not exist yet when the list is built; decode mode needs no file at that
    // point.
    p.sections[0].files = {file("later.png", 1, 100), file("a.png", 2, 200)};
    const auto images = loadCineImages(QDir(dir.path()), p, LoadCompressed::decode);

    // The link is made after listing, so a check made only while listing would miss it. The lookup
    // has to happen when image() is called.
    ASSERT_TRUE(QFile::link(secret, path("later.png")));
    EXPECT_EQ(errorOf([&] { images->images[0].image(); }), "Missing image file at '" +
                                                               path("later.png").toStdString() +
                                                               "' for image 1 at 100ns");
    // The failure of one frame leaves the other records of the list usable.
    EXPECT_EQ(images->images[1].image().size(), 24u);

    // A link inside the folder is followed.
    ASSERT_TRUE(QFile::remove(path("later.png")));
    // The record that failed before now loads, which shows that the file is checked anew on each
    // call and the earlier failure is not remembered.
    ASSERT_TRUE(QFile::link(path("b.png"), path("later.png")));
    EXPECT_EQ(images->images[0].image().size(), 24u);
}

TEST_F(CaptureImages, ManyFramesListWithoutAnyFrameFile) {
    CinePackage p = package();
    p.sections[0].files.clear();
    for (std::uint32_t i = 0; i < 500; ++i) {
        // Times run backwards from 1000 for i = 0 to 501 for i = 499, so after sorting the last
        // file listed comes first. The file none.png is never created.
        p.sections[0].files.push_back(file("none.png", i, 1000 - i));
    }
    const auto images = loadCineImages(QDir(dir.path()), p, LoadCompressed::decode);
    ASSERT_EQ(images->images.size(), 500u);
    EXPECT_EQ(images->images.front().time(), 501u);
    EXPECT_EQ(images->images.back().time(), 1000u);
    EXPECT_EQ(images->images.front().size(), 24u);
}

TEST_F(CaptureImages, SelectionsLoadOnlyTheNamedFrames) {
    // Id and time must match together: (2, 200) names b.png, while (2, 100) combines the id of one
    // frame with the time of the other and names nothing.
    const auto selected =
        loadSelectedCineImages(QDir(dir.path()), package(),
                               {ImageMatch(2, 200), ImageMatch(2, 100)}, LoadCompressed::stored);
    EXPECT_EQ(timesOf(*selected), std::vector<std::uint64_t>{200});

    demo::CaptureMetadata metadata;
    metadata.probeModel = "L7";
    metadata.probeSerial = "S1";
    metadata.probeAdapter = QString("A2");
    demo::SectionMetadata section;
    section.streams = {{3, describe(6, 4, 1, CompressionType::png)}};
    // Two frames use the same file b.png; they differ in hardware id and time, which is what the
    // selection below goes by.
    section.files = {file("a.png", 1, 100, 3u), file("b.png", 2, 200, 3u),
                     file("b.png", 4, 400, 3u)};
    metadata.sections = {section};
    // Here the map has a file name of its own: it is listed as m but its bytes come from the file
    // grey.
    metadata.maps = {{"m", std::string("grey")}};

    const auto all = loadCaptureImages(QDir(dir.path()), metadata, LoadCompressed::stored);
    EXPECT_EQ(all->probe, NamedOptionalText("L7", "S1", QString("A2")));
    EXPECT_EQ(timesOf(*all), (std::vector<std::uint64_t>{100, 200, 400}));
    EXPECT_EQ(all->maps.at("m"), "MAP");

    exam::Capture capture;
    exam::Context context;
    // The first number of each reference is compared with the hardware id, 2 and 4, and not with
    // the stream, which is 3 for all three frames.
    context.images = {{2, 200}, {4, 400}};
    capture.contexts = {context};
    const auto picked =
        loadCaptureSelection(QDir(dir.path()), metadata, capture, LoadCompressed::stored);
    EXPECT_EQ(timesOf(*picked), (std::vector<std::uint64_t>{200, 400}));
}

} // namespace
} // namespace qov::patient
