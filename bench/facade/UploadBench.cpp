// A large script upload through the Core over loopback TLS (8 sequences of 512 events with
// receive mappings, about 1 MB), the far end answering without decoding, beside a ping of as
// many bytes on the same connection and the packing of the upload's payloads alone.

#include "bench/support/FastScanner.h"
#include "core/driver/CreateDriver.h"
#include "core/facade/Core.h"
#include "core/wire/ScriptUpload.h"
#include "core/wire/tests/ScriptSample.h"

#include <benchmark/benchmark.h>

#include <future>
#include <memory>

namespace {

using namespace qov;
using benchsupport::FastScanner;
using benchsupport::IdentityFiles;

Size noFrameSize(const unsigned char*, unsigned long) {
    return {};
}

Probe sampleProbe() {
    Probe p;
    p.geometry = {probe::Type::curved, 192, 270.0, 60.0, 0.5};
    p.capabilities = {192, 64, 64, 2, 60.0, 40.0, driver::HardwareVersion::v1};
    p.stackinfo = {6.0, 40.0, 3.5, 1.5, 5.0, true};
    return p;
}

// Built once per benchmark and shared as pointers to const, so each round passes the same objects
// and their construction stays untimed.
struct Inputs {
    std::shared_ptr<const sequence::Script> script =
        std::make_shared<const sequence::Script>(comm::testing::sampleScript(2, 8));
    std::shared_ptr<const sequence::Sequences> sequences =
        std::make_shared<const sequence::Sequences>(comm::testing::sampleSequences(8, 512));
    std::shared_ptr<const Probe> probe = std::make_shared<const Probe>(sampleProbe());
    std::shared_ptr<const UserControlsCalc> userControls =
        std::make_shared<const UserControlsCalc>(comm::testing::sampleUserControls());
    std::shared_ptr<const parameter::Map> parameters =
        std::make_shared<const parameter::Map>(parameter::Map{{"depth", "12"}, {"gain", "40"}});

    /// The bytes of the five payloads.
    std::size_t packedSize() const {
        std::vector<comm::Builder> builders;
        comm::packScriptUpload(script, sequences, probe, userControls, parameters, builders);
        std::size_t size = 0;
        // Starts at 1, so the first builder is left out of the sum.
        for (std::size_t k = 1; k < builders.size(); ++k) {
            size += builders[k].size();
        }
        return size;
    }
};

/// The Core connected to a fast scanner.
struct Connected {
    // Turns the asynchronous calls into a sequence: the key request has finished before connect
    // starts. The callbacks refer to promises on this stack, so each wait must end before the
    // constructor returns.
    Connected() {
        std::promise<void> keyed;
        core.setPrivateKey(files.keyPath(), files.certificatePath(), "phrase",
                           [&](const boost::optional<driver::Error>&) { keyed.set_value(); });
        keyed.get_future().wait();
        std::promise<bool> connected;
        core.connect("127.0.0.1", scanner.port(), 0, std::chrono::seconds(5),
                     [&](const boost::optional<driver::Error>& error, unsigned short) {
                         // Any error counts as not connected; the benchmarks check ok before their
                         // loop.
                         connected.set_value(!error);
                     });
        ok = connected.get_future().get();
    }
    // Waits for the disconnect to finish while all members still exist, since its callback uses
    // the local promise.
    ~Connected() {
        std::promise<void> done;
        core.disconnect([&](const boost::optional<driver::Error>&) { done.set_value(); });
        done.get_future().wait();
    }

    // The declaration order matters: members are destroyed in reverse, so the core goes before the
    // scanner it talks to, and the identity files go last. The phrase must match the one passed to
    // setPrivateKey.
    IdentityFiles files{"phrase"};
    FastScanner scanner;
    Core core{createDriver(0), &noFrameSize};
    bool ok = false;
};

void largeUpload(benchmark::State& state) {
    const Inputs in;
    Connected link;
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    bool failed = false;
    for (auto _ : state) {
        // A promise can be set only once, so each round needs a new one.
        std::promise<void> done;
        link.core.sendScripts(in.script, in.sequences, in.probe, in.userControls, in.parameters,
                              [&](const boost::optional<driver::Error>& error) {
                                  // Recorded before set_value, which makes the write visible to
                                  // the benchmark thread once its wait returns. One failure
                                  // sticks, and is reported after the loop.
                                  failed = failed || error;
                                  done.set_value();
                              });
        done.get_future().wait();
    }
    if (failed) {
        state.SkipWithError("an upload failed");
    }
    // Packs the inputs once more to learn their size, after the loop so that it isn't timed.
    state.counters["bytes"] = static_cast<double>(in.packedSize());
}
// The benchmark thread mostly waits, so its CPU time would miss most of the cost; wall time is
// used instead.
BENCHMARK(largeUpload)->UseRealTime()->Unit(benchmark::kMicrosecond);

void pingOfAsManyBytes(benchmark::State& state) {
    // Sized from the packed payloads, so both benchmarks carry the same number of payload bytes.
    // The temporary Inputs is gone before the connection is made.
    const std::string text(Inputs().packedSize(), 'p');
    Connected link;
    if (!link.ok) {
        state.SkipWithError("no connection");
        return;
    }
    bool failed = false;
    for (auto _ : state) {
        std::promise<void> done;
        link.core.ping(text, [&](const boost::optional<driver::Error>& error) {
            failed = failed || error;
            done.set_value();
        });
        done.get_future().wait();
    }
    if (failed) {
        state.SkipWithError("a ping failed");
    }
}
BENCHMARK(pingOfAsManyBytes)->UseRealTime()->Unit(benchmark::kMicrosecond);

/// Packing the payloads into reused builders, which stop growing after the first round.
void packingAlone(benchmark::State& state) {
    const Inputs in;
    std::vector<comm::Builder> builders;
    // This untimed round lets the builders reach their full size, so the loop measures packing
    // rather than growth.
    comm::packScriptUpload(in.script, in.sequences, in.probe, in.userControls, in.parameters,
                           builders);
    for (auto _ : state) {
        comm::packScriptUpload(in.script, in.sequences, in.probe, in.userControls, in.parameters,
                               builders);
        // Handing out the packed data keeps the compiler from dropping the work; the index needs
        // at least four builders.
        benchmark::DoNotOptimize(builders[3].data());
    }
}
BENCHMARK(packingAlone)->Unit(benchmark::kMicrosecond);

} // namespace
