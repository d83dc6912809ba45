/*
 * Pins down the driver that has no scanner behind it: requests succeed at once with fixed, mostly
 * empty results, and no signal is emitted. A table holds one call per request, each with a check
 * of its result values. The main test runs the table twice against one driver while a counter
 * listens to the signals. Completions are expected to run inside the call, so nothing here waits
 * or locks. Two smaller tests cover the cancellers and empty completions.
 */
#include "core/driver/Factory.h"
#include "core/driver/Null.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace qov::driver {
namespace {

/// A record that only exists further up; the null driver never reads what it is given.
template <class T>
const T& opaque() {
    // Zeroed and aligned storage, one per T. No T is ever constructed in it, so the reference may
    // only be passed on and its members must not be read. T cannot be deduced and has to be named
    // by the caller.
    alignas(64) static const unsigned char storage[512] = {};
    return *reinterpret_cast<const T*>(storage);
}

/// What the completions of one request saw.
struct Outcome {
    int calls = 0;
    bool failed = false;
    bool unexpected = false;

    /// A completion that checks the error and the result values.
    template <class... Results, class Check>
    Completion<Results...> expect(Check resultsOk) {
        // Holds a pointer to this Outcome, which must therefore outlive the completion.
        return [this, resultsOk](const boost::optional<Error>& error, Results... results) {
            ++calls;
            // Both flags stick: once set, a later good call cannot clear them.
            failed = failed || error.has_value();
            unexpected = unexpected || !resultsOk(results...);
        };
    }
    Done done() {
        // With an empty result list the completion takes only the error, and there is no value to
        // check.
        return expect<>([] { return true; });
    }
};

struct Request {
    // Printed with failed expectations, as the loop would otherwise not show which request went
    // wrong.
    const char* name;
    std::function<void(IDriver&, Outcome&)> call;
};

const std::vector<Request>& requests() {
    // The table below is built once, on the first call, and outlives this local. The entries that
    // need the bytes therefore capture a copy; a reference would dangle from the second call on.
    const std::vector<unsigned char> bytes{1, 2, 3};
    static const std::vector<Request> all = {
        {"connect",
         [](IDriver& d, Outcome& o) {
             // Result types are spelled out as in the interface, references included, so that the
             // completion has the matching signature.
             d.connect(
                 "192.0.2.1", 5000, 7, std::chrono::milliseconds(1),
                 o.expect<const std::string&>([](const std::string& a) { return a.empty(); }));
         }},
        {"disconnect", [](IDriver& d, Outcome& o) { d.disconnect(o.done()); }},
        {"setPrivateKey", [](IDriver& d, Outcome& o) { d.setPrivateKey("k", "c", "p", o.done()); }},
        {"getStatus",
         [](IDriver& d, Outcome& o) {
             d.getStatus(o.expect<const StatusInfo&>(
                 [](const StatusInfo& s) { return s == StatusInfo(); }));
         }},
        {"getProbeInfo", [](IDriver& d, Outcome& o) { d.getProbeInfo(o.done()); }},
        {"getImageInfo", [](IDriver& d, Outcome& o) { d.getImageInfo(o.done()); }},
        {"setUDPAddress",
         [](IDriver& d, Outcome& o) {
             d.setUDPAddress("::1",
                             o.expect<unsigned short>([](unsigned short p) { return p == 0; }));
         }},
        {"getMulticastInfo",
         [](IDriver& d, Outcome& o) {
             d.getMulticastInfo("::1",
                                o.expect<unsigned short>([](unsigned short p) { return p == 0; }));
         }},
        {"sendScripts",
         [](IDriver& d, Outcome& o) { d.sendScripts({}, {}, {}, {}, {}, o.done()); }},
        {"writeToZynqMemory",
         [bytes](IDriver& d, Outcome& o) {
             // Progress counts as unexpected: the write completes without reporting any.
             d.writeToZynqMemory(Block::tgcMemory, 0, bytes.data(), bytes.size(), o.done(),
                                 [&o](int) { o.unexpected = true; });
         }},
        {"readFromZynqMemory",
         [](IDriver& d, Outcome& o) {
             // A request for 100 bytes succeeds with null and length 0, so a caller has to go by
             // the length it gets and not by the one it asked for.
             d.readFromZynqMemory(Block::tgcMemory, 0, 100,
                                  o.expect<const unsigned char*, unsigned long>(
                                      [](const unsigned char* p, unsigned long n) {
                                          return p == nullptr && n == 0;
                                      }),
                                  [&o](int) { o.unexpected = true; });
         }},
        {"getBlockSize",
         [](IDriver& d, Outcome& o) {
             d.getBlockSize(Block::rawData,
                            o.expect<unsigned int>([](unsigned int n) { return n == 0; }));
         }},
        {"setLogFilters",
         [](IDriver& d, Outcome& o) { d.setLogFilters({log::Level::error}, o.done()); }},
        {"requestRawData",
         [](IDriver& d, Outcome& o) {
             d.requestRawData(RawDataRequestInfo(), o.expect<const RawDataResponseInfo&>(
                                                        [](const RawDataResponseInfo& r) {
                                                            return r == RawDataResponseInfo();
                                                        }));
         }},
        {"requestBufferedImages",
         [](IDriver& d, Outcome& o) {
             // The request itself succeeds while its answer is false; the two are checked apart.
             d.requestBufferedImages(BufferedImageRequestInfo(),
                                     o.expect<bool>([](bool b) { return !b; }));
         }},
        {"runUserFunction",
         [](IDriver& d, Outcome& o) {
             d.runUserFunction(UserFunction::freeze, o.expect<bool>([](bool b) { return !b; }));
         }},
        {"runStopSequence", [](IDriver& d, Outcome& o) { d.runStopSequence(true, o.done()); }},
        {"setImagingAllowed", [](IDriver& d, Outcome& o) { d.setImagingAllowed(true, o.done()); }},
        {"scrollCine", [](IDriver& d, Outcome& o) { d.scrollCine(12, o.done()); }},
        {"setPlayback", [](IDriver& d, Outcome& o) { d.setPlayback(cine::Playback(), o.done()); }},
        {"ping", [](IDriver& d, Outcome& o) { d.ping("hello", o.done()); }},
        {"cancelShutdown", [](IDriver& d, Outcome& o) { d.cancelShutdown(true, o.done()); }},
        {"optimizeWifi",
         [](IDriver& d, Outcome& o) { d.optimizeWifi(connectivity::Optimization::dfs, o.done()); }},
        {"requestSoftwareUpdate",
         [bytes](IDriver& d, Outcome& o) {
             // A fixed answer, given whatever the bytes are.
             d.requestSoftwareUpdate(bytes, o.expect<comm::SwUpdateResp>([](comm::SwUpdateResp r) {
                 return r == comm::SwUpdateResp::probeAlreadyHasLatest;
             }));
         }},
        {"checkSoftwareVersion",
         [bytes](IDriver& d, Outcome& o) {
             // The same bytes go in twice and the answer is still "different", so it does not come
             // from a comparison. It also need not fit the answer to the update request above.
             d.checkSoftwareVersion(bytes, bytes,
                                    o.expect<comm::SwCheckResp>([](comm::SwCheckResp r) {
                                        return r == comm::SwCheckResp::different;
                                    }));
         }},
        {"setVcaParameters",
         [](IDriver& d, Outcome& o) { d.setVcaParameters(opaque<sequence::AfeInfo>(), o.done()); }},
        {"setPowerSupply",
         [](IDriver& d, Outcome& o) {
             // The record is only passed through, so a placeholder reference is enough.
             d.setPowerSupply(opaque<sequence::PowerSupplyInfo>(), o.done());
         }},
        {"setInertialModule",
         [](IDriver& d, Outcome& o) {
             d.setInertialModule(opaque<sequence::InertialInfo>(), inertial::Actions::configureImu,
                                 o.done());
         }},
        {"sendVibroParameter", [](IDriver& d, Outcome& o) { d.sendVibroParameter(o.done()); }},
        {"sendShutdownParameter",
         [](IDriver& d, Outcome& o) { d.sendShutdownParameter(o.done()); }},
        {"requestQualityStatistics",
         [](IDriver& d, Outcome& o) { d.requestQualityStatistics(10, 90, o.done()); }},
        {"calibrateImu",
         [](IDriver& d, Outcome& o) {
             d.calibrateImu(inertial::CalibrationType::motionCalibration, o.done());
         }},
        {"runTest",
         [](IDriver& d, Outcome& o) {
             d.runTest(test::Run(), o.expect<const test::Result&>(
                                        [](const test::Result& r) { return r == test::Result(); }));
         }},
    };
    return all;
}

/// Counts every emission of every signal of a driver while it lives.
class EmissionCounter {
public:
    // The slots keep a pointer to this object, so it must stay where it was built. A signal added
    // to the interface has to be added here too, or its emissions go uncounted.
    explicit EmissionCounter(IDriver& d) {
        // Takes any number of arguments of any type, so one slot fits all the signal signatures.
        const auto count = [this](auto&&...) { ++emissions; };
        const auto watch = [&](auto& signal) { connections.emplace_back(signal.connect(count)); };
        watch(d.logEntriesSignal());
        watch(d.streamedImageSignal());
        watch(d.headerSignal());
        watch(d.imageInfoSignal());
        watch(d.probeInfoSignal());
        watch(d.freezeSignal());
        watch(d.cineScrollSignal());
        watch(d.cinePlaybackSignal());
        watch(d.buttonSignal());
        watch(d.userFunctionSignal());
        watch(d.shutdownSignal());
        watch(d.probeGrabbedSignal());
        watch(d.debugMessageSignal());
        watch(d.testResultSignal());
        watch(d.calibrationSignal());
        watch(d.connectionLostSignal());
    }
    // A plain int without a lock, which is enough as long as signals are emitted on the test's own
    // thread.
    int emissions = 0;

private:
    // Declared last and so destroyed first: the slots are disconnected before the counter goes
    // away.
    std::vector<boost::signals2::scoped_connection> connections;
};

TEST(NullDriver, EveryRequestSucceedsOnceBeforeItReturnsAndNothingIsEmitted) {
    const DriverPtr driver = createNull();
    // The factory returns the interface; the cast shows that the object behind it is the null
    // driver.
    ASSERT_NE(dynamic_cast<Null*>(driver.get()), nullptr);
    EmissionCounter counter(*driver);
    // The table disconnects in its second entry, so later entries already run disconnected in
    // round one. The second round adds connect and disconnect themselves.
    for (int round = 0; round < 2; ++round) { // the same after a disconnect
        for (const Request& request : requests()) {
            // Lives for one request only. A completion that ran after the call returned would
            // reach a dead object.
            Outcome outcome;
            request.call(*driver, outcome);
            // Checked right after the call with no wait, so a completion that came late would show
            // as 0 calls.
            EXPECT_EQ(outcome.calls, 1) << request.name;
            EXPECT_FALSE(outcome.failed) << request.name;
            EXPECT_FALSE(outcome.unexpected) << request.name;
        }
    }
    // Guards the table against lost entries; the number has to change together with it.
    EXPECT_EQ(requests().size(), 33u);
    EXPECT_EQ(counter.emissions, 0);
}

TEST(NullDriver, CancellersDoNothingAnyNumberOfTimes) {
    Null driver;
    int calls = 0;
    const unsigned char byte = 0;
    const Canceller cancelWrite = driver.writeToZynqMemory(
        Block::sequenceMemory, 0, &byte, 1, [&](const boost::optional<Error>&) { ++calls; }, {});
    const Canceller cancelRead = driver.readFromZynqMemory(
        Block::sequenceMemory, 0, 1,
        [&](const boost::optional<Error>&, const unsigned char*, unsigned long) { ++calls; }, {});
    // Even though the work is done by now, both calls must return something callable, so that
    // callers need not test it first.
    ASSERT_TRUE(cancelWrite);
    ASSERT_TRUE(cancelRead);
    for (int i = 0; i < 3; ++i) {
        cancelWrite();
        cancelRead();
    }
    // One completion each from the write and the read. The six cancels added none.
    EXPECT_EQ(calls, 2);
}

// Passing means that nothing throws: a completion without a target has to be skipped, not called.
// The canceller must work in that case as well.
TEST(NullDriver, EmptyCompletionsAreAllowed) {
    Null driver;
    driver.connect("::1", 1, 0, std::chrono::milliseconds(0), {});
    driver.getStatus({});
    const Canceller cancel = driver.readFromZynqMemory(Block::logData, 0, 8, {}, {});
    cancel();
    driver.runTest(test::Run(), {});
}

} // namespace
} // namespace qov::driver
