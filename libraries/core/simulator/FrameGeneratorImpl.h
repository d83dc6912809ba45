#pragma once

// The simulated scanner's state. Internal to the simulator area.

#include "core/driver/testdata/TestData.h"
#include "core/simulator/FrameGenerator.h"
#include "core/simulator/FrameState.h"
#include "core/table/Tables.h"
#include "core/thread/ThreadPool.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/signals2/connection.hpp>

#include <atomic>
#include <map>
#include <mutex>

namespace qov {

class Image;

struct FrameGenerator::Impl {
    struct Signals {
        driver::FreezeSignal& freeze;
        driver::ButtonSignal& button;
        driver::UserFunctionSignal& userFunction;
        FlagsSignal& flags;
        FlagSignal& flag;
        driver::ShutdownSignal& shutdown;
        StreamSelectionSignal& streamSelection;
        driver::DebugMessageSignal& debugMessage;
        driver::TestResultSignal& testResult;
        driver::CalibrationSignal& calibration;
        EllipseSignal& ellipse;
    };

    Impl(Signals signals, std::string directory, Encoder encoder);
    ~Impl();

    static StatusInfo status();
    static test::Result runTest(const test::Run& run);

    StreamList imageInfo();
    boost::optional<Probe> probe();
    boost::optional<std::string> loadScripts(const Probe& probe,
                                             const UserControlsCalc& userControls,
                                             const sequence::Script& script,
                                             const sequence::Sequences& sequences,
                                             const parameter::Map& parameters);
    bool writeMemory(const comm::hdr& header, const std::uint8_t* data, std::size_t length);
    const std::uint8_t* readMemory(const comm::hdr& header);
    std::uint32_t blockSize(driver::Block block);
    /// Stores the flag and applies it on the worker.
    void setRunning(bool run);
    bool requestSoftwareUpdate(const std::uint8_t* data, std::size_t length);
    bool checkSoftwareVersion(const std::uint8_t* first, std::size_t firstLength,
                              const std::uint8_t* second, std::size_t secondLength);

    // Under `mutex`.
    void rebuild();
    // On the worker only.
    void applyRunning();
    void arm(int slot, std::int32_t counter, boost::asio::steady_timer::time_point expiry,
             std::shared_ptr<const FrameState> state);
    void produceFrame(std::int32_t counter, int slot, boost::asio::steady_timer::time_point expiry,
                      const std::shared_ptr<const FrameState>& state);
    void appendTimingLog(const std::uint8_t* records, std::size_t length);
    void updateTestVector();
    void setTestVector(const driver::TestData::Images& images);

    // The worker is joined by the destructor before anything below goes.
    std::unique_ptr<ThreadPool> worker;
    StreamedImageSignal imageSignal;
    StreamListSignal streamListSignal;
    Signals signals;
    // Created, armed, cancelled and destroyed on the worker only.
    std::unique_ptr<boost::asio::steady_timer> frameTimer;
    std::unique_ptr<boost::asio::steady_timer> sweepTimer;
    // The state the timers run on; worker only.
    std::shared_ptr<const FrameState> workerState;
    // Raised by every start or stop; a tick of an older chain that was already due when a
    // cancel came ends instead of re-arming its timer. Worker only.
    std::uint64_t chain = 0;
    Encoder encoder;
    std::atomic<bool> running{false};

    std::mutex memoryMutex;
    std::map<driver::Block, std::vector<std::uint8_t>> memories;
    std::vector<std::uint8_t> readCopy;

    std::mutex testVectorMutex;
    std::vector<std::shared_ptr<const Image>> testVector;

    table::Tables tables;
    std::string directory;
    // Joined by the destructor right after the worker.
    std::unique_ptr<driver::TestData> testData;

    // Guards the tables, the selection, the stream list, the ellipse and the frame state.
    std::mutex mutex;
    std::vector<std::uint32_t> selected;
    StreamList streamList;
    boost::optional<geometry::Ellipse> ellipse;
    std::shared_ptr<const FrameState> frameState;

    boost::signals2::scoped_connection freezeConnection;
    boost::signals2::scoped_connection selectionConnection;
    boost::signals2::scoped_connection ellipseConnection;
};

} // namespace qov
