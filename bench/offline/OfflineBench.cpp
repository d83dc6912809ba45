// Consecutive cine frames of one capture rendered to 1280 x 720 pictures, as a cine export
// does, against copying a picture of that size. One B stream of 512 samples x 256 lines,
// no overlays. The counters show layouts and uploads per frame. The same cine made by the
// capture image factory is rendered with every overlay choice (scales, a measurement, an
// annotation, a pictogram, the header) beside none, in the same run.
// Run under a display: xvfb-run -a -s "-screen 0 1280x1024x24" bench_offline

#include "core/image/LoadedImage.h"
#include "core/probe/Probe.h"
#include "gui/process/capture/CaptureImageFactory.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/process/offline/Offline.h"
#include "resources/Resources.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Used for the viewports and for every render call; keeping them equal means each picture has the
// size of the copied one.
constexpr int width = 1280;
constexpr int height = 720;
constexpr int frameCount = 30;

// Declared ahead because the constructor of Setup calls it, while its definition follows the
// struct.
std::vector<qov::process::CaptureImage> overlaidCine(const std::vector<qov::StoredReplay>& replays);

// Prepares what the render benchmarks share. The order matters: the application comes first, then
// the resources and the renderer, then the replays, and last the overlaid cine, which is made from
// those replays.
struct Setup {
    Setup() {
        // Static because Qt keeps references to argc and argv for the life of the application.
        static int argc = 1;
        static char name[] = "bench_offline";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QGuiApplication>(argc, argv);
        qov::resources::initialise();
        offline = std::make_shared<qov::process::Offline>();

        qov::ImageInfo info;
        // One byte per sample: 512 * 256 * 1 matches the size of the byte block built for each
        // frame below.
        info.size = {512, 256, 1};
        info.type = qov::DataType::bPreScan;
        info.compression = qov::CompressionType::none;
        info.samplingRate = 20.0;
        info.vsound = 1540.0;
        info.lines = {{0.0, 0.0, 0.0}, {127.0, 127.0, 0.0}};
        const auto map = qov::InfoMap::make({{1, info}});
        for (int f = 0; f < frameCount; ++f) {
            std::vector<std::uint8_t> bytes(512 * 256);
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                // The sum wraps at 256, and the 13 per frame shifts every byte: sample 0 is 0 in
                // frame 0, 13 in frame 1 and 4 in frame 20. No two of the 30 frames are equal, so
                // each one is new picture data.
                bytes[i] = static_cast<std::uint8_t>(i * 7 + static_cast<std::size_t>(f) * 13);
            }
            const auto block = std::make_shared<const qov::DataBlock>(bytes.size(), bytes.data());
            // Frames start at 1,000,000,000 and follow every 33,000,000, so the last one, number
            // 29, lies at 1,957,000,000. The range in overlaidCine has to cover them.
            const std::uint64_t time =
                1'000'000'000ULL + static_cast<std::uint64_t>(f) * 33'000'000;
            const qov::Image image(block, 1u, static_cast<std::uint32_t>(f), time, map);
            qov::StoredReplay replay;
            // The loader hands back the block it has captured. That keeps the bytes alive and
            // makes loading a matter of memory only, with no file access in the timing.
            replay.images =
                std::make_shared<const std::vector<qov::LoadedImage>>(std::vector<qov::LoadedImage>{
                    qov::LoadedImage(image.size(), image.tag(), image.hardwareId(), map,
                                     [block](const qov::ImageInfo&, std::uint32_t, std::uint64_t) {
                                         return block;
                                     })});
            // Each frame ends where the next one begins, so the cine has no gaps.
            replay.frame = {time, time + 33'000'000};
            replays.push_back(replay);
        }
        qov::Probe probe;
        probe.geometry.type = qov::probe::Type::linear;
        probe.geometry.elements = 128;
        probe.geometry.pitch = 300.0;
        qov::exam::Context context;
        context.viewport = {0, 0, width, height};
        context.view = qov::exam::ViewSettings{qov::Flip::none, {0.0, 40000.0, 0.0}, 0.0};
        // One set of contexts serves every frame rendered from it; only the replay changes, which
        // is what lets a layout be used again.
        contexts = std::make_shared<std::vector<qov::process::CaptureContext>>(
            std::vector<qov::process::CaptureContext>{
                qov::process::CaptureContext(offline, nullptr, probe, context)});
        cine = overlaidCine(replays);
    }

    // Kept as the first member: members are destroyed in reverse order, so the application would
    // outlive the renderer and the images.
    std::unique_ptr<QGuiApplication> app;
    std::shared_ptr<qov::process::Offline> offline;
    std::vector<qov::StoredReplay> replays;
    qov::process::CaptureContexts contexts;
    std::vector<qov::process::CaptureImage> cine;
};

/// The frames of `replays` as one stored cine capture carrying every kind of overlay.
std::vector<qov::process::CaptureImage>
overlaidCine(const std::vector<qov::StoredReplay>& replays) {
    using qov::Quantity;
    using qov::UnitType;
    namespace exam = qov::exam;
    auto loaded = std::make_shared<qov::patient::LoadedImages>();
    loaded->probe.name = "L7";
    for (const qov::StoredReplay& replay : replays) {
        // Each replay holds exactly one image, so front() takes all there is; an empty replay
        // would break this.
        loaded->images.push_back(replay.images->front());
    }
    exam::Context context;
    context.viewport = {0, 0, width, height};
    context.view = exam::ViewSettings{qov::Flip::none, {0.0, 40000.0, 0.0}, 0.0};
    // Spans 0 to 4,000,000,000 and so takes in all 30 frames, from 1,000,000,000 to 1,957,000,000.
    // A longer cine would have to widen it.
    context.range = exam::ImageRange{{0, 0}, {0, 4'000'000'000}, boost::none};
    // Links the two halves of the measurement: the context lists this id and the series holds the
    // measurement that carries it.
    const QUuid measurementId = QUuid::createUuid();
    context.measurementIds = {measurementId};
    context.annotations.push_back(
        exam::Annotation{"Cyst",
                         QSizeF(80, 30),
                         {Quantity(0, UnitType::mm), Quantity(20, UnitType::mm)},
                         {{Quantity(5, UnitType::mm), Quantity(30, UnitType::mm)}}});
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    capture.contexts = {context};
    capture.device = exam::Device{2.0, 1080, 1920};
    capture.labels = {qov::TextBox{"Left breast", 120, 30, 200, 50}};
    exam::CapturePictogram pictogram;
    pictogram.name = "breast_depth";
    pictogram.position = QPointF(300, 300);
    pictogram.size = QSizeF(80, 80);
    pictogram.probe = exam::PictogramProbe{QPointF(0.5, 0.5), QSizeF(), 0.0};
    capture.pictograms = {pictogram};
    exam::Series series;
    series.examId = QUuid::createUuid();
    series.probeModel = "L7";
    // Copies the capture, so everything on it has to be set before this line.
    series.captures = {capture};
    exam::Measurement distance;
    distance.id = measurementId;
    // The points lie 10 mm apart, from -5 to 5 at the same second coordinate, which agrees with
    // the text of 1.0 cm.
    distance.primitives = {
        exam::Primitive{"",
                        "D 1.0 cm",
                        0,
                        {{Quantity(-5, UnitType::mm), Quantity(10, UnitType::mm)},
                         {Quantity(5, UnitType::mm), Quantity(10, UnitType::mm)}}}};
    series.measurements.push_back(distance);
    series.fields.texts = {{"last name", "Doe"}, {"first name", "Jane"}};
    const qov::process::CaptureImageFactory factory(":/orientation_marker.svg",
                                                    ":/probe_marker.svg");
    // The id selects the capture just put into the series.
    return factory.captureImages(series, loaded, qov::process::HeaderDemographics(0x7ff),
                                 capture.id);
}

/// Left alive at exit: Qt's own thread data is gone before static destructors run.
Setup& setup() {
    // Created by the first benchmark that asks for it and reused by the others, so they share one
    // renderer and its counters.
    static Setup* instance = new Setup;
    return *instance;
}

void BM_CopyPicture(benchmark::State& state) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    for (auto _ : state) {
        // copy() duplicates the pixels, 1280 * 720 * 4 = 3,686,400 bytes, whereas a plain
        // assignment would only share them. constBits() then reads without detaching, which would
        // cost a further copy.
        QImage copy = picture.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderCineFrames(benchmark::State& state) {
    Setup& s = setup();
    // The first frame compiles programs and lays the set out; time the frames after it.
    qov::process::CaptureImage(s.contexts, QRect(0, 0, width, height), qov::exam::Device{}, QUuid(),
                               QUuid(), 0, s.replays[0], nullptr, nullptr, nullptr, false)
        .render(width, height, 1, {}, false, Qt::black);
    // Read after the untimed render above, so that its layout and upload are not charged to the
    // loop.
    const auto prepares = s.offline->prepares();
    const auto uploads = s.offline->imageUploads();
    std::size_t frame = 0;
    for (auto _ : state) {
        // Building the capture image is timed along with the rendering, as a new one is needed for
        // each frame.
        const qov::process::CaptureImage image(s.contexts, QRect(0, 0, width, height),
                                               qov::exam::Device{}, QUuid(), QUuid(), 0,
                                               s.replays[frame], nullptr, nullptr, nullptr, false);
        QImage picture = image.render(width, height, 1, {}, false, Qt::black);
        benchmark::DoNotOptimize(picture.constBits());
        // Starts over after the last frame. Since there are 30 frames, two renders in a row never
        // show the same one.
        frame = (frame + 1) % s.replays.size();
    }
    state.SetItemsProcessed(state.iterations());
    // A count for the whole loop, not per frame: 0 means that every frame reused the layout of the
    // first render.
    state.counters["layouts"] = static_cast<double>(s.offline->prepares() - prepares);
    // Counts from the creation of the renderer, so it includes the untimed render and earlier
    // calls of this function; the library may call it several times while it looks for an
    // iteration count.
    state.counters["layouts total"] = static_cast<double>(s.offline->prepares());
    state.counters["uploads/frame"] = static_cast<double>(s.offline->imageUploads() - uploads) /
                                      static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderCineFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Argument 0: no overlay; 1: every overlay choice and the header.
void BM_RenderCineOverlays(benchmark::State& state) {
    Setup& s = setup();
    using qov::process::OverlayChoice;
    // Also passed to render as its header flag, so one argument switches the overlays and the
    // header together.
    const bool all = state.range(0) != 0;
    const qov::process::OverlayChoices choices =
        all ? OverlayChoice::scales | OverlayChoice::annotations | OverlayChoice::pictograms |
                  OverlayChoice::measureTools | OverlayChoice::measureValues
            : qov::process::OverlayChoices();
    // An empty cine would make front() undefined and the modulo below a division by zero.
    if (s.cine.empty()) {
        state.SkipWithError("no cine frames");
        return;
    }
    // An untimed render with the same choices, which keeps first-use costs out of the loop.
    s.cine.front().render(width, height, 1, choices, all, Qt::black);
    std::size_t frame = 0;
    for (auto _ : state) {
        QImage picture = s.cine[frame].render(width, height, 1, choices, all, Qt::black);
        benchmark::DoNotOptimize(picture.constBits());
        frame = (frame + 1) % s.cine.size();
    }
    state.SetItemsProcessed(state.iterations());
}
// Two runs over the same cine; the difference between their times is the price of the overlays and
// the header.
BENCHMARK(BM_RenderCineOverlays)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The offscreen renderer alone: upload, draw and read-back of each frame.
void BM_RenderImagesOnly(benchmark::State& state) {
    Setup& s = setup();
    const qov::process::CaptureImage first(s.contexts, QRect(0, 0, width, height),
                                           qov::exam::Device{}, QUuid(), QUuid(), 0, s.replays[0],
                                           nullptr, nullptr, nullptr, false);
    first.render(width, height, 1, {}, false, Qt::black); // prepares this size
    std::size_t frame = 0;
    for (auto _ : state) {
        // load() calls the loader from Setup, which returns the block already in memory.
        std::vector<qov::Image> images{(*s.replays[frame].images)[0].load()};
        // Takes no picture size, so it relies on the untimed render above having prepared one. A
        // render at another size in between would change what is measured.
        QImage picture = s.offline->renderImages(images, 0);
        benchmark::DoNotOptimize(picture.constBits());
        frame = (frame + 1) % s.replays.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderImagesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
