/*
 * Checks the synthetic ultrasound frames against the geometry that displays them, and the test
 * data written from them against the loader that plays it back. The image tests generate frames
 * from one shared image description and probe, then average bytes in regions placed by the scan
 * converter or by line and sample index, so generator and converter must agree on position. The
 * storage tests write frames to a temporary folder, zip it with the names the writer returned, and
 * read both forms back. Zipping therefore depends on the folder having been written first.
 */
#include "tools/phantom/Phantom.h"
#include "tools/phantom/Bundle.h"
#include "tools/phantom/TestVector.h"

#include "core/driver/testdata/TestData.h"
#include "core/image/Image.h"
#include "core/probe/ScannerGeometry.h"
#include "core/scanconvert/ScanGeometry.h"
#include "core/zip/Archive.h"

#include <QTemporaryDir>

#include <yaml-cpp/yaml.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <map>

namespace qov::phantom {
namespace {

// The size is samples per line, lines, then bytes per sample, so one frame holds 512 * 128 = 65536
// bytes. Tests that need another shape change a copy.
ImageInfo curvedInfo() {
    ImageInfo info;
    info.size = {512, 128, 1};
    info.type = DataType::bPreScan;
    info.compression = CompressionType::jpeg;
    info.samplingRate = 10.0;
    info.vsound = 1540.0;
    info.lines = {{0.0, 0.0, 0.0}, {127.0, 127.0, 0.0}};
    return info;
}

/// The mean of the samples whose scan-converted position lies within `radius` mm of a point.
double meanAround(const std::vector<std::uint8_t>& frame, const ImageInfo& info, const Probe& probe,
                  double x, double y, double radius) {
    // Every sample is visited and placed individually, because samples on a curved probe do not
    // form a regular grid in x and y.
    const probe::ScannerGeometry geometry(probe);
    double sum = 0;
    int count = 0;
    for (std::uint32_t l = 0; l < info.size.numberOfLines; ++l) {
        for (std::uint32_t s = 0; s < info.size.samplesPerLine; ++s) {
            const QPointF p = scanconvert::samplePosition(geometry, info, l, s);
            // The converter's positions are a thousandth of the unit used for the scene, so they
            // are scaled to millimetres before the distance is taken.
            if (std::hypot(p.x() * 0.001 - x, p.y() * 0.001 - y) < radius) {
                sum += frame[std::size_t{l} * info.size.samplesPerLine + s];
                ++count;
            }
        }
    }
    // An empty region has to fail here: the 0 returned below would otherwise pass as a perfectly
    // dark cyst.
    EXPECT_GT(count, 0) << "no sample near " << x << ", " << y;
    return count ? sum / count : 0;
}

TEST(Phantom, TheCystIsDarkAndRoundWhereTheScanConverterPutsItAndWiresAreBright) {
    const ImageInfo info = curvedInfo();
    const Probe probe = demoProbe();
    Settings settings;
    settings.frames = 16;
    const auto frames = makeFrames(info, probe, settings);
    ASSERT_EQ(frames.size(), 16U);
    ASSERT_EQ(frames[0].size(), 512U * 128U);
    const Scene scene = layScene(info, probe);
    // The regions below scale with this radius; above 2 mm, the smallest cyst region, 0.15 r, is
    // over 0.3 mm in radius.
    ASSERT_GT(scene.cystRadius, 2.0);

    // Frame 0 has no sway: the scene sits where it was laid.
    const auto& frame = frames[0];
    const double r = scene.cystRadius;
    const double inside = meanAround(frame, info, probe, scene.cystX, scene.cystY, 0.5 * r);
    // Round: as dark across as along the beams, and tissue just outside on every side.
    const std::pair<double, double> directions[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (const auto& [dx, dy] : directions) {
        SCOPED_TRACE(testing::Message() << "direction " << dx << ", " << dy);
        // This disc spans 0.55 r to 0.85 r from the centre, wholly inside the cyst, while the
        // outer one spans 1.25 r to 1.55 r, wholly outside. Neither touches the edge, so a
        // slightly soft border does not affect the result.
        const double edgeIn = meanAround(frame, info, probe, scene.cystX + 0.7 * r * dx,
                                         scene.cystY + 0.7 * r * dy, 0.15 * r);
        const double edgeOut = meanAround(frame, info, probe, scene.cystX + 1.4 * r * dx,
                                          scene.cystY + 1.4 * r * dy, 0.15 * r);
        EXPECT_LT(edgeIn, 40.0);
        EXPECT_GT(edgeOut, edgeIn + 60.0);
    }
    EXPECT_LT(inside, 40.0);
    for (const auto& [x, y] : scene.reflectors) {
        // The radius is tiny so that the mean covers only the wire's peak; a wider disc would mix
        // in darker tissue and lower it.
        EXPECT_GT(meanAround(frame, info, probe, x, y, 0.1), 200.0) << x << ", " << y;
    }
}

TEST(Phantom, DeepTissueIsDarkerAndTheSeedFixesTheBytes) {
    const ImageInfo info = curvedInfo();
    const Probe probe = demoProbe();
    Settings settings;
    settings.frames = 16;
    const auto a = makeFrames(info, probe, settings);
    // Equal settings must give equal bytes in all 16 frames. The seed is changed only after this
    // comparison.
    EXPECT_EQ(makeFrames(info, probe, settings), a);
    settings.seed += 1;
    EXPECT_NE(makeFrames(info, probe, settings)[0], a[0]);
    // Frames move: a cine, not one picture repeated.
    EXPECT_NE(a[0], a[4]);

    // Tissue near the top of the centre line against tissue near the bottom, away from the
    // features (the wires sit left of centre, the cyst right of it).
    const auto mean = [&](std::uint32_t from, std::uint32_t to) {
        double sum = 0;
        for (std::uint32_t l = 60; l < 68; ++l) {
            for (std::uint32_t s = from; s < to; ++s) {
                sum += a[0][std::size_t{l} * 512 + s];
            }
        }
        return sum / (8.0 * (to - from));
    };
    EXPECT_GT(mean(20, 80), mean(440, 500) + 20.0);
}

TEST(Phantom, RefusesStreamsThatAreNotEightBitB) {
    ImageInfo info = curvedInfo();
    info.size.sampleSize = 2;
    EXPECT_THROW(makeFrames(info, demoProbe(), Settings()), std::runtime_error);
    // Starts again from a valid description, so that the second exception can come only from the
    // data type and not from the sample size.
    info = curvedInfo();
    info.type = DataType::colorPreScan;
    EXPECT_THROW(makeFrames(info, demoProbe(), Settings()), std::runtime_error);
}

TEST(Phantom, TestDataHoldsRawFramesAndTheArchiveTheSameFiles) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/testvector";
    const std::vector<std::vector<std::uint8_t>> frames = {{1, 2, 3, 4, 5, 6},
                                                           {7, 8, 9, 10, 11, 12}};
    ImageInfo info = curvedInfo();
    // Three samples on two lines make 6 bytes, the length of each hand-written frame above.
    info.size = {3, 2, 1};
    const auto names = writeTestData(folder, info, 4, frames);
    EXPECT_EQ(names, (std::vector<std::string>{"info.yml", "frames/000.raw", "frames/001.raw"}));

    const YAML::Node document = YAML::LoadFile(folder + "/info.yml");
    const YAML::Node section = document["sections"][0];
    EXPECT_EQ(section["files"].size(), 2U);
    EXPECT_EQ(section["files"][1]["filename"].as<std::string>(), "frames/001.raw");
    EXPECT_EQ(section["files"][1]["hardware id"].as<int>(), 4);
    // The description passed in says jpeg, but the files hold raw bytes, so the writer has to
    // record what it stored rather than copy the field.
    EXPECT_EQ(section["info"]["compression"].as<std::string>(), "none");

    const std::string archive = dir.path().toStdString() + "/testvector.zip";
    zipTestData(folder, names, archive);
    std::map<std::string, std::vector<unsigned char>> entries;
    zip::decompress(archive, [&](const std::string& name, const std::vector<unsigned char>& data) {
        // Appends instead of assigning, so an entry delivered in several pieces is still collected
        // whole.
        entries[name].insert(entries[name].end(), data.begin(), data.end());
        return true;
    });
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries["frames/001.raw"], (std::vector<unsigned char>{7, 8, 9, 10, 11, 12}));
}

TEST(Phantom, TheSimulatedScannersLoaderReadsTheFolderAndTheArchive) {
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ImageInfo info = curvedInfo();
    info.size = {64, 16, 1};
    Settings settings;
    settings.frames = 16;
    const auto frames = makeFrames(info, demoProbe(), settings);
    const auto names = writeTestData(root + "/testvector", info, 0, frames);
    zipTestData(root + "/testvector", names, root + "/testvector.zip");

    // A failed ASSERT leaves only this lambda, so the callbacks below still reach set_value() and
    // the waiting test is released.
    const auto check = [&](const driver::TestData::Images& images) {
        ASSERT_EQ(images.size(), frames.size());
        for (std::size_t i = 0; i < images.size(); ++i) {
            // The sizes must match first, since std::equal reads as many bytes from the loaded
            // image as the generated frame holds.
            ASSERT_EQ(images[i]->size(), frames[i].size());
            EXPECT_TRUE(std::equal(frames[i].begin(), frames[i].end(), images[i]->data()));
        }
    };
    {
        driver::TestData loader(root + "/testvector");
        std::promise<void> done;
        // The callback uses local variables by reference, so the wait below must finish before
        // this block ends. It must also run just once, because a second set_value() on the same
        // promise throws.
        loader.requestImages([&](const driver::TestData::Images& images) {
            check(images);
            done.set_value();
        });
        done.get_future().wait();
    }
    // The archive alone, unpacked into an empty folder, gives the same frames.
    std::ifstream in(root + "/testvector.zip", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> archive((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    driver::TestData loader(root + "/uploaded");
    std::promise<void> done;
    loader.updateImages(std::move(archive), [&](const driver::TestData::Images& images) {
        check(images);
        done.set_value();
    });
    done.get_future().wait();
}

} // namespace
} // namespace qov::phantom
