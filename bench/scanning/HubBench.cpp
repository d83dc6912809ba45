// A live image set through the image hub (posted from the cine's callback to the GUI
// thread, then emitted to five attached listeners) beside five direct calls of the same
// listener slot. Each listener reads every image's tag, as the scanning page does for the
// heart rate. The hub should stay within 3 times the direct calls; the "copies" counter is
// the largest use count a listener saw beyond the test's own and the hub's references, and
// must stay 0 (the set is shared, never copied).

#include "core/image/FrameTag.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/tests/FakeCine.h"

#include <QCoreApplication>
#include <QObject>

#include <benchmark/benchmark.h>
#include <boost/signals2/signal.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace qov {

class HeartRateListener : public QObject {
    Q_OBJECT
public:
    double heartRate = 0;
    long maxUseCount = 0;
public slots:
    void newImage(const qov::ImageWrapper& wrapper) {
        maxUseCount = std::max(maxUseCount, wrapper.images.use_count());
        heartRate = 0;
        if (!wrapper.images) {
            return;
        }
        for (const Image& image : *wrapper.images) {
            if (image.tag() && image.tag()->heartRate != 0) {
                heartRate = image.tag()->heartRate;
                break;
            }
        }
    }
};

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_scanning";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

cine::ImageSet makeSet(double lastHeartRate) {
    std::vector<Image> images;
    for (int i = 0; i < 64; ++i) {
        auto tag = std::make_shared<FrameTag>();
        tag->timestamp = static_cast<std::uint64_t>(i);
        tag->heartRate = i == 63 ? lastHeartRate : 0;
        images.emplace_back(nullptr, tag, 0, nullptr);
    }
    return std::make_shared<const std::vector<Image>>(std::move(images));
}

struct Setup {
    Setup() {
        application();
        queue = FunctionQueue::create(&target);
        hub = std::make_unique<ScanningMain>(
            queue, [](const ScanningMain::ProbeSlot&) { return boost::signals2::connection(); },
            &live, replay);
        for (auto& listener : listeners) {
            hub->newImageListener(&listener);
        }
    }

    QObject target;
    std::shared_ptr<FunctionQueue> queue;
    test::FakeLive live;
    test::FakeReplay replay;
    std::unique_ptr<ScanningMain> hub;
    std::array<HeartRateListener, 5> listeners;
    std::array<cine::ImageSet, 2> sets{makeSet(72), makeSet(80)};
};

Setup& setup() {
    static Setup instance;
    return instance;
}

/// References to the set beyond the expected ones.
long copies(const Setup& s, long expected) {
    long seen = 0;
    for (const auto& listener : s.listeners) {
        seen = std::max(seen, listener.maxUseCount);
    }
    return std::max(0L, seen - expected);
}

void directCalls(benchmark::State& state) {
    Setup& s = setup();
    std::size_t i = 0;
    for (auto _ : state) {
        const ImageWrapper wrapper(s.sets[++i % 2]);
        for (auto& listener : s.listeners) {
            listener.newImage(wrapper);
        }
    }
    benchmark::DoNotOptimize(s.listeners[0].heartRate);
}
BENCHMARK(directCalls);

void throughTheHub(benchmark::State& state) {
    Setup& s = setup();
    auto& signal = s.live.images[static_cast<int>(ContextType::bColor)];
    for (auto& listener : s.listeners) {
        listener.maxUseCount = 0;
    }
    std::size_t i = 0;
    for (auto _ : state) {
        signal(s.sets[++i % 2]);
        QCoreApplication::sendPostedEvents();
    }
    // The test's array, the posted call's argument, the hub's field and the emitted wrapper.
    state.counters["copies"] = static_cast<double>(copies(s, 4));
    benchmark::DoNotOptimize(s.listeners[0].heartRate);
}
BENCHMARK(throughTheHub);

/// The hand-over alone, as the hub receives a set: a cine signal, a post to the GUI thread
/// and its delivery, with no listener. What the hub adds of its own is throughTheHub less
/// this and directCalls; the rest is Qt's posted-event delivery, whose GLib dispatcher
/// writes its wake-up descriptor on every post.
void handOver(benchmark::State& state) {
    Setup& s = setup();
    QObject owner;
    boost::signals2::signal<void(const cine::ImageSet&)> signal;
    long received = 0;
    const boost::signals2::scoped_connection connection = signal.connect(WeakFunctionPost(
        std::weak_ptr<const FunctionQueue>(s.queue), &owner,
        [&received](QObject*, const cine::ImageSet& set) { received += set ? 1 : 0; }));
    std::size_t i = 0;
    for (auto _ : state) {
        signal(s.sets[++i % 2]);
        QCoreApplication::sendPostedEvents();
    }
    benchmark::DoNotOptimize(received);
}
BENCHMARK(handOver);

} // namespace
} // namespace qov

#include "HubBench.moc"
