// Building the record of a 20 s cine capture (1,200 B/colour images and a spectrum strip of
// 5,000 images), beside copying the same two image lists. The record names every image once
// and bisects the strip, so it should stay within about three copies.
#include "core/image/Image.h"
#include "gui/capturemodels/CaptureRecord.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qov;

ImagesPtr images(std::uint32_t hardwareId, int count, std::int64_t step) {
    std::vector<Image> list;
    list.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
        list.emplace_back(nullptr, 1u, hardwareId, static_cast<std::uint64_t>(k * step), nullptr);
    }
    return std::make_shared<const std::vector<Image>>(std::move(list));
}

const model::CaptureData& snapshot() {
    static const model::CaptureData data = [] {
        model::CaptureData d;
        d.bColor.view = ViewPort{};
        d.bColor.rect = Rect{0, 0, 600, 400};
        d.bColor.images = images(1, 1200, 16666667);
        exam::SpectrumLayout layout;
        layout.timeFrame = TimeFrame{0.0, 4.0};
        d.spectrum.view = layout;
        d.spectrum.rect = Rect{0, 400, 600, 200};
        d.spectrum.images = images(2, 5000, 4000000);
        return d;
    }();
    return data;
}

void BM_BuildCineCapture(benchmark::State& state) {
    const model::CaptureData& data = snapshot();
    const exam::ImageRange range{{1, 0}, {1, 1199 * 16666667LL}, boost::none};
    for (auto _ : state) {
        benchmark::DoNotOptimize(model::selectImages(data.spectrum));
        exam::Capture capture = model::buildCapture(data, {}, range);
        benchmark::DoNotOptimize(capture);
    }
}
BENCHMARK(BM_BuildCineCapture);

void BM_CopyImageLists(benchmark::State& state) {
    const model::CaptureData& data = snapshot();
    for (auto _ : state) {
        std::vector<Image> bColor = *data.bColor.images;
        std::vector<Image> spectrum = *data.spectrum.images;
        benchmark::DoNotOptimize(bColor);
        benchmark::DoNotOptimize(spectrum);
    }
}
BENCHMARK(BM_CopyImageLists);

} // namespace
