/*
 * Exercises an offline renderer that keeps GL resources per thread. The work runs inside worker
 * callbacks, and a thread has to call prepare before renderImage gives it a picture. The
 * renderer's own counters (prepares, spectrum uploads, threads with resources) show what was done
 * or avoided, while pixel and size checks cover the output.
 */
#include "gui/process/offline/Offline.h"
#include "gui/process/tests/Fixtures.h"
#include "gui/process/tests/GlSupport.h"
#include "gui/render/ColourMaps.h"
#include "gui/render/tests/Fixtures.h"

#include <QOpenGLContext>

#include <condition_variable>
#include <mutex>

namespace qov::process {
namespace {

// Answers any map name with a null image, so the tests depend on no colour map files.
const ColourMapLoader noMaps = [](const QString&) { return QImage(); };
const ViewPort depth{0.0, 50000.0, 0.0};

/// A B image whose brightness grows from left to right.
Image gradientImage() {
    // Static, so repeated calls build their images on the same map object.
    static const auto map = InfoMap::make({{1, test::bInfo(1300)}});
    return test::makeImage(map, 1, [](std::uint32_t line, std::uint32_t) {
        return static_cast<std::uint8_t>(line * 2);
    });
}

TEST(Offline, PreparesPerSizeAndFlips) {
    auto offline = std::make_shared<Offline>();
    test::onWorker([&] {
        const Image image = gradientImage();
        const Probe probe = test::linearProbe();
        // The result is the depth covered by one pixel: 50000 over 100 rows gives 500.
        EXPECT_DOUBLE_EQ(offline->prepare(image.infoMap(), noMaps, probe, depth, QSize(200, 100)),
                         500.0);
        EXPECT_EQ(offline->imageFramebufferSize(), QSize(200, 100));
        const QImage plain = offline->renderImage(image, 0);
        ASSERT_EQ(plain.size(), QSize(200, 100));
        // The two samples lie 20 pixels either side of the centre column 100, in the middle row.
        EXPECT_LT(qGray(plain.pixel(80, 50)), qGray(plain.pixel(120, 50)));
        // Flip 1 mirrors left to right and flip 2 top to bottom. Whole images are compared, so a
        // shift by one pixel would fail too.
        EXPECT_EQ(offline->renderImages({image}, 1), plain.mirrored(true, false));
        EXPECT_EQ(offline->renderImages({image}, 2), plain.mirrored(false, true));

        // Preparing again on the same thread replaces the size; later renders follow it.
        offline->prepare(image.infoMap(), noMaps, probe, depth, QSize(120, 80));
        EXPECT_EQ(offline->renderImage(image, 0).size(), QSize(120, 80));
        // A view from 10 to 10 has no depth to spread over the rows, so the scale is 0. The call
        // still counts as a prepare.
        EXPECT_EQ(offline->prepare(image.infoMap(), noMaps, probe, ViewPort{10.0, 10.0, 5.0},
                                   QSize(120, 80)),
                  0.0);
    });
    // Three prepare calls were made; the renders in between add nothing.
    EXPECT_EQ(offline->prepares(), 3u);
}

TEST(Offline, EmptyUploadTouchesNoGlAndUnpreparedThreadsGetNullImages) {
    auto offline = std::make_shared<Offline>();
    test::onWorker([&] {
        QOpenGLContext* before = QOpenGLContext::currentContext();
        offline->uploadSpectrum({});
        EXPECT_EQ(QOpenGLContext::currentContext(), before);
        EXPECT_FALSE(offline->hasThreadResources());
        // Without a prepare on this thread the result is a null image, not an exception.
        EXPECT_TRUE(offline->renderImage(gradientImage(), 0).isNull());
        const auto map = test::mapOf(test::pwInfo());
        EXPECT_TRUE(offline
                        ->renderSpectrum(map, *velocityRange(map->at(5), boost::none), boost::none,
                                         {0.0, 1.0}, QSize(10, 10))
                        .isNull());
        // The failed renders must not have created resources as a side effect.
        EXPECT_FALSE(offline->hasThreadResources());
    });
    EXPECT_EQ(offline->spectrumUploads(), 0u);
}

TEST(Offline, RendersSpectrumAtAnySize) {
    auto offline = std::make_shared<Offline>();
    test::onWorker([&] {
        const auto map = test::mapOf(test::pwInfo(64, 16));
        // Eight frames starting at id 1. This one upload serves both renders below.
        offline->uploadSpectrum(test::spectralFrames(map, 1, 8));
        const GateSize gate = *validateGateSize(boost::none, *map, boost::none);
        const QImage a = offline->renderSpectrum(map, gate, boost::none, {0.0, 1.0}, QSize(64, 40));
        EXPECT_EQ(a.size(), QSize(64, 40));
        EXPECT_EQ(offline->spectrumFramebufferSize(), QSize(64, 40));
        // A lit pixel shows that the spectrum was drawn and not just an empty picture of the right
        // size.
        EXPECT_NE(qGray(a.pixel(8, 5)), 0);
        const QImage b = offline->renderSpectrum(map, gate, boost::none, {0.0, 1.0}, QSize(32, 20));
        EXPECT_EQ(b.size(), QSize(32, 20));
    });
    EXPECT_EQ(offline->spectrumUploads(), 1u);
}

// Two threads hold resources at once, and the keeper outlives the worker. The keeper is held by a
// flag so that the counts are read at known moments. Between its start and its join the test uses
// EXPECT, since an early return from ASSERT would destroy a joinable thread and end the program.
TEST(Offline, ThreadResourcesEndWithTheirThread) {
    auto offline = std::make_shared<Offline>();
    const Image image = gradientImage();
    const Probe probe = test::linearProbe();
    std::mutex mutex;
    std::condition_variable changed;
    bool prepared = false;
    bool release = false;
    std::thread keeper([&] {
        offline->prepare(image.infoMap(), noMaps, probe, depth, QSize(64, 64));
        std::unique_lock<std::mutex> lock(mutex);
        prepared = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets the test thread see the flag. The predicate
        // covers spurious wakeups and a release set before the wait began.
        changed.wait(lock, [&] { return release; });
        // Still usable after another thread's resources went.
        EXPECT_EQ(offline->renderImage(image, 0).size(), QSize(64, 64));
    });
    {
        // The inner scope frees the mutex again; the test thread locks it a second time below.
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return prepared; });
    }
    test::onWorker([&] {
        offline->prepare(image.infoMap(), noMaps, probe, depth, QSize(32, 32));
        // One set for the waiting keeper and one for this worker.
        EXPECT_EQ(offline->threadResourceCount(), 2);
    });
    // The worker's set went with its thread, while the keeper's is still there.
    EXPECT_EQ(offline->threadResourceCount(), 1);
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
        changed.notify_all();
    }
    // The keeper uses this function's locals by reference, so it must end before they do.
    keeper.join();
    EXPECT_EQ(offline->threadResourceCount(), 0);
}

TEST(Offline, ALaterRendererNeverSeesAnEarlierOnesObjects) {
    // One export thread renders captures one after another, each with its own renderer.
    test::Worker worker;
    const Image image = gradientImage();
    const Probe probe = test::linearProbe();
    // The width changes with each round (40, 41, 42), so a framebuffer left from the round before
    // would show as a wrong size.
    for (int i = 0; i < 3; ++i) {
        auto offline = std::make_shared<Offline>();
        worker.run([&] {
            EXPECT_FALSE(offline->hasThreadResources());
            EXPECT_TRUE(offline->renderImage(image, 0).isNull());
            offline->prepare(image.infoMap(), noMaps, probe, depth, QSize(40 + i, 40));
            EXPECT_EQ(offline->renderImage(image, 0).size(), QSize(40 + i, 40));
        });
        // The renderer goes on the test thread while the worker lives on. The next one may be
        // allocated at the same address, so an address alone could not tell them apart.
        offline.reset();
    }
}

} // namespace
} // namespace qov::process
