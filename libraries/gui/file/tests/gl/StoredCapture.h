#pragma once

// A stored B capture of the linear probe "L7", as the capture-image factory builds it for
// export: frames 33.3 ms apart of a pattern that moves, one 400 × 400 context showing
// depths 0 to 4 cm, which the pattern (about 4.9 cm deep) fills.

#include "core/image/FrameTag.h"
#include "gui/process/capture/OfflineResources.h"
#include "gui/render/tests/Fixtures.h"

#include <QUuid>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::file::testing {

constexpr std::uint64_t storedPeriod = 33333333;
constexpr std::uint64_t storedStart = 1000000000;
/// The view's depth, in µm.
constexpr double storedDepth = 40000.0;

struct StoredCapture {
    exam::Series series;
    exam::Capture capture;
    std::shared_ptr<const std::vector<process::CaptureImage>> images;
};

/// A cine of `frames` frames, or a still of the first one; the series of `application`.
inline StoredCapture storedBCapture(std::uint32_t frames, bool still,
                                    const QString& application = {},
                                    const process::HeaderDemographics& demographics = {}) {
    const std::shared_ptr<const InfoMap> bMap = InfoMap::make({{1, test::bInfo(1300)}});
    auto loaded = std::make_shared<patient::LoadedImages>();
    loaded->probe.name = "L7";
    for (std::uint32_t i = 0; i < frames; ++i) {
        const Image image = test::makeImage(bMap, 1, [i](std::uint32_t line, std::uint32_t s) {
            return static_cast<std::uint8_t>(64 + (line * 3 + s / 8 + i * 5) % 160);
        });
        auto tag = std::make_shared<FrameTag>(*image.tag());
        tag->streamId = 1;
        tag->timestamp = storedStart + storedPeriod * i;
        const auto block = image.block();
        loaded->images.emplace_back(
            image.size(), tag, i, bMap,
            [block](const ImageInfo&, std::uint32_t, std::uint64_t) { return block; });
    }
    exam::Context context;
    context.context = ContextType::bColor;
    context.viewport = {0, 0, 400, 400};
    context.view = exam::ViewSettings{Flip::none, {0.0, storedDepth, 0.0}, 0.0};
    if (still) {
        context.images = {exam::ImageRef{0, static_cast<std::int64_t>(storedStart)}};
    } else {
        const auto last = static_cast<std::int64_t>(storedStart + storedPeriod * (frames - 1));
        context.range = exam::ImageRange{
            {0, static_cast<std::int64_t>(storedStart)}, {frames - 1, last}, boost::none};
    }
    StoredCapture out;
    out.capture.id = QUuid::createUuid();
    out.capture.contexts = {context};
    out.capture.device = exam::Device{2.0, 1080, 1920};
    out.series.examId = QUuid::createUuid();
    out.series.sessionId = QUuid::createUuid();
    out.series.application = application;
    out.series.captures = {out.capture};

    const process::OfflineResources resources(":/orientation_marker.svg", ":/probe_marker.svg");
    out.images =
        std::make_shared<const std::vector<process::CaptureImage>>(process::captureImagesOfCapture(
            resources, out.series, loaded, demographics, out.capture.id));
    return out;
}

} // namespace qov::file::testing
