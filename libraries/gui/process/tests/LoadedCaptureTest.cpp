// A store's answer for one capture: only one whole bundle is built, and every failure ends
// in one message.

#include "gui/process/capture/LoadedCapture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qov::process {
namespace {

// Makes an image that can be recognised by its capture ID alone; the pointers stay null because
// nothing here renders it.
CaptureImage imageOf(const QUuid& captureId) {
    return CaptureImage(nullptr, QRect(0, 0, 4, 4), exam::Device{}, QUuid(), captureId, 0,
                        StoredReplay{}, nullptr, nullptr, nullptr, true);
}

TEST(LoadedCapture, OneBundleIsBuiltWithWhatItWasGiven) {
    const QUuid captureId = QUuid::createUuid();
    exam::Series series;
    series.sessionId = QUuid::createUuid();
    const auto bundle = std::make_shared<const patient::LoadedImages>();
    const HeaderDemographics demographics(HeaderDemographic::patientName);
    int calls = 0;
    // Stands in for the real builder and checks that each argument arrives unchanged. The bundle
    // is compared by pointer, so passing on a copy would fail.
    const BuildImages build = [&](const exam::Series& s, const patient::LoadedImagesPtr& loaded,
                                  const HeaderDemographics& d, const QUuid& id) {
        ++calls;
        EXPECT_EQ(s.sessionId, series.sessionId);
        EXPECT_EQ(loaded, bundle);
        EXPECT_EQ(d, demographics);
        return std::vector<CaptureImage>{imageOf(id), imageOf(id)};
    };
    const LoadedCapture built =
        buildLoadedCapture(build, series, boost::none, {bundle}, demographics, captureId);
    EXPECT_FALSE(built.problem);
    ASSERT_EQ(built.images.size(), 2u);
    // The ID reaches the images through the builder's last argument, which shows that the result
    // is handed on as built.
    EXPECT_EQ(built.images[1].captureId, captureId);
    EXPECT_EQ(calls, 1);
}

// The checks run in a fixed order: the store's error, then the number of bundles and a null
// bundle, and last any exception from the builder.
TEST(LoadedCapture, FailuresEndInOneMessageWithoutImages) {
    const auto bundle = std::make_shared<const patient::LoadedImages>();
    int calls = 0;
    const BuildImages build = [&](const exam::Series&, const patient::LoadedImagesPtr&,
                                  const HeaderDemographics&, const QUuid& id) {
        ++calls;
        // A null capture ID is the switch that makes this builder throw; the last case uses it.
        if (id.isNull()) {
            throw std::runtime_error("cannot render");
        }
        return std::vector<CaptureImage>{imageOf(id)};
    };
    const QUuid some = QUuid::createUuid();
    struct Case {
        const char* what;
        patient::MaybeError error;
        std::vector<patient::LoadedImagesPtr> loaded;
        QUuid captureId;
        QString problem;
        int calls;
    };
    // The first case supplies a usable bundle along with the error, so it shows that the error
    // takes precedence. The null bundle reports "got 1" because the message counts entries, not
    // usable ones.
    const Case cases[] = {
        {"the store's error wins",
         QStringLiteral("no such exam"),
         {bundle},
         some,
         QStringLiteral("no such exam"),
         0},
        {"no bundle",
         boost::none,
         {},
         some,
         QStringLiteral("Expected the images of one capture, got 0"),
         0},
        {"two bundles",
         boost::none,
         {bundle, bundle},
         some,
         QStringLiteral("Expected the images of one capture, got 2"),
         0},
        {"a null bundle",
         boost::none,
         {nullptr},
         some,
         QStringLiteral("Expected the images of one capture, got 1"),
         0},
        {"the build throws", boost::none, {bundle}, QUuid(), QStringLiteral("cannot render"), 1},
    };
    for (const Case& c : cases) {
        // The builder's lambda counts into this shared variable, so it has to be cleared for each
        // case.
        calls = 0;
        const LoadedCapture built =
            buildLoadedCapture(build, exam::Series{}, c.error, c.loaded, {}, c.captureId);
        // Stops before the dereference on the next line if no problem was reported.
        ASSERT_TRUE(built.problem) << c.what;
        EXPECT_EQ(*built.problem, c.problem) << c.what;
        EXPECT_TRUE(built.images.empty()) << c.what;
        // Proves that the builder is not run at all when the store's answer is unusable.
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

} // namespace
} // namespace qov::process
