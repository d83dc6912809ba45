/*
 * Stands in for the scanner beneath the driver. Operations go through enter(), which waits at the
 * gate and then logs the call's name and thread; after that they return what the test stored in a
 * public field or work on byte blocks held in memory. One mutex guards the gate, the log, the
 * recorded arguments and the blocks. The answer fields are read outside that lock, so tests let
 * earlier requests finish before they change them. Some signals belong to the fake and the others
 * are the ones lent by the driver, which lets a test fire them as the scanner would.
 */
#pragma once

// A simulated scanner for the simulated driver's tests: it records each call by name with
// the thread it ran on, keeps memories the way the real one does, answers what the test
// sets, and can hold the driver's thread at a gate.

#include "core/localdriver/LentSignals.h"
#include "core/simulator/IMachine.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qov::test {

class FakeMachine : public IMachine {
public:
    struct Call {
        std::string name;
        std::thread::id thread;
    };

    // Only a reference is kept, so the lent signals must outlive this object.
    explicit FakeMachine(driver::LentSignals& lent) : lent_(lent) {}

    // Returns a copy made under the lock, so a test can compare it while the driver's thread adds
    // more. Some names carry their argument, such as "ping hold" or "runStopSequence(true)".
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        for (const auto& call : calls_) {
            names.push_back(call.name);
        }
        return names;
    }
    std::vector<Call> callRecords() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    std::vector<comm::hdr> writes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return writes_;
    }
    std::vector<parameter::Values> parameterCalls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return parameters_;
    }
    std::vector<int> qualityArguments() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return quality_;
    }

    /// The next call of any operation waits until `open` (the driver's thread is held).
    void closeGate() {
        std::lock_guard<std::mutex> lock(mutex_);
        // A call that has already passed the wait in enter() is not stopped. Later calls all block
        // until open(), not just the first one.
        gateClosed_ = true;
    }
    void open() {
        // Notified under the lock: the scanner may be destroyed as soon as a call passes.
        std::lock_guard<std::mutex> lock(mutex_);
        gateClosed_ = false;
        gate_.notify_all();
    }

    // What the operations answer; set before the requests.
    boost::optional<Probe> probe;
    StreamList streams;
    // While this is empty a load counts as successful; a text is the reason for a failure.
    boost::optional<std::string> loadError;
    bool setterResult = true;
    bool writeResult = true;
    bool updateMatches = false;
    bool versionMatches = true;
    StatusInfo status;
    RawDataResponseInfo raw;
    std::function<void()> onDestroy;

    ~FakeMachine() override {
        // Runs before any member is destroyed, on the thread that destroys the scanner, so the
        // hook can record when that happens or call back into the driver.
        if (onDestroy) {
            onDestroy();
        }
    }

    // The comma runs enter() first and reads the field afterwards, so an answer set while the call
    // is held at the gate is the one returned. The other one-line operations work the same way.
    StatusInfo getStatus() override { return enter("getStatus"), status; }
    StreamList getImageInfo() override { return enter("getImageInfo"), streams; }
    boost::optional<Probe> getProbe() override { return enter("getProbe"), probe; }
    boost::optional<std::string> loadScripts(const Probe&, const UserControlsCalc&,
                                             const sequence::Script&, const sequence::Sequences&,
                                             const parameter::Map&) override {
        return enter("loadScripts"), loadError;
    }
    bool writeMemory(const comm::hdr& header, const std::uint8_t* data,
                     std::size_t length) override {
        // Has to come before the lock below: enter() takes the same mutex, which is not recursive,
        // so the reverse order would deadlock.
        enter("writeMemory");
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the checks, so writes() also lists the chunks that are refused.
        writes_.push_back(header);
        // Refuses when the test asks for it, when the offset is negative, or when fewer bytes were
        // given than the header announces. The block is left unchanged in each case.
        if (!writeResult || header.offset < 0 || length < header.size) {
            return false;
        }
        auto& block = memories_[header.block];
        const std::size_t end = static_cast<std::size_t>(header.offset) + header.size;
        // A block grows but does not shrink, and a gap is filled with zeros. Writing 65535 bytes
        // at offset 10 to an empty block makes it 65545 bytes long, the first ten of them zero.
        block.resize(std::max(block.size(), end));
        std::copy(data, data + header.size, block.begin() + header.offset);
        return true;
    }
    const std::uint8_t* readMemory(const comm::hdr& header) override {
        enter("readMemory");
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = memories_.find(header.block);
        // The order matters: a negative offset is rejected before the cast would turn it into a
        // huge number, and a missing block before `found` is dereferenced.
        if (header.offset < 0 || found == memories_.end() ||
            found->second.size() < static_cast<std::size_t>(header.offset) + header.size) {
            return nullptr;
        }
        const auto from = found->second.begin() + header.offset;
        // The caller gets a pointer into this copy rather than into the block, so a later write
        // cannot move the bytes. The next successful read reuses the buffer and ends the pointer's
        // validity.
        copy_.assign(from, from + header.size);
        return copy_.data();
    }
    std::uint32_t getBlockSize(driver::Block block) override {
        enter("getBlockSize");
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = memories_.find(block);
        // A block that was not written to has no entry and counts as empty.
        return found == memories_.end() ? 0 : static_cast<std::uint32_t>(found->second.size());
    }
    bool runStopSequence(bool run) override {
        return enter(run ? "runStopSequence(true)" : "runStopSequence(false)"), setterResult;
    }
    bool requestSoftwareUpdate(const std::uint8_t*, std::size_t) override {
        return enter("requestSoftwareUpdate"), updateMatches;
    }
    bool checkSoftwareVersion(const std::uint8_t*, std::size_t, const std::uint8_t*,
                              std::size_t) override {
        return enter("checkSoftwareVersion"), versionMatches;
    }
    bool setParameters(const parameter::Values& values) override {
        enter("setParameters");
        std::lock_guard<std::mutex> lock(mutex_);
        parameters_.push_back(values);
        return setterResult;
    }
    bool setVcaParameters(const sequence::AfeInfo&) override {
        return enter("setVcaParameters"), setterResult;
    }
    bool cancelShutdown(bool) override { return enter("cancelShutdown"), setterResult; }
    bool setInertialModule(const sequence::InertialInfo&, inertial::Actions) override {
        return enter("setInertialModule"), setterResult;
    }
    bool ping(const std::string& text) override { return enter("ping " + text), setterResult; }
    bool requestQualityStatistics(std::uint8_t first, std::uint8_t second) override {
        enter("requestQualityStatistics");
        std::lock_guard<std::mutex> lock(mutex_);
        quality_ = {first, second};
        return setterResult;
    }
    RawDataResponseInfo requestRawData(const RawDataRequestInfo&) override {
        return enter("requestRawData"), raw;
    }
    bool requestBufferedImages(const BufferedImageRequestInfo&) override {
        // Answers true whatever setterResult holds, as runUserFunction does.
        return enter("requestBufferedImages"), true;
    }
    bool setPowerSupply(const sequence::PowerSupplyInfo&) override {
        return enter("setPowerSupply"), setterResult;
    }
    bool calibrateImu(inertial::CalibrationType) override {
        return enter("calibrateImu"), setterResult;
    }
    test::Result runTest(const test::Run& run) override {
        enter("runTest");
        // Echoes the requested type and reports a pass; no field changes this answer.
        return test::Result{run.type, test::Status::passed, "ran"};
    }
    bool optimizeWifi(connectivity::Optimization) override {
        return enter("optimizeWifi"), setterResult;
    }
    bool setImagingAllowed(bool) override { return enter("setImagingAllowed"), setterResult; }
    bool runUserFunction(driver::UserFunction) override { return enter("runUserFunction"), true; }
    // These two skip enter(), so they neither wait at the gate nor appear in the log.
    void reserved1() override {}
    void reserved2() override {}

    StreamedImageSignal& streamedImageSignal() override { return images_; }
    StreamListSignal& streamListSignal() override { return streamList_; }
    // This is the signal the scanner takes as input. It is a different object from the freeze
    // signal that the driver offers to its clients.
    driver::FreezeSignal& freezeSignal() override { return lent_.freeze; }
    driver::ButtonSignal& buttonSignal() override { return lent_.button; }
    driver::UserFunctionSignal& userFunctionSignal() override { return lent_.userFunction; }
    FlagsSignal& flagsSignal() override { return lent_.flags; }
    FlagSignal& flagSignal() override { return lent_.flag; }
    driver::ShutdownSignal& shutdownSignal() override { return lent_.shutdown; }
    driver::DebugMessageSignal& debugMessageSignal() override { return lent_.debugMessage; }
    driver::CalibrationSignal& calibrationSignal() override { return lent_.calibration; }
    driver::TestResultSignal& testResultSignal() override { return lent_.testResult; }

private:
    void enter(std::string name) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Waiting releases the mutex, so calls(), closeGate() and open() still work while a call
        // is held. The condition is checked again on each wake, so a spurious one lets nothing
        // through.
        gate_.wait(lock, [this] { return !gateClosed_; });
        // Logged only after the gate, so a call that is still held does not show up in calls().
        calls_.push_back(Call{std::move(name), std::this_thread::get_id()});
    }

    driver::LentSignals& lent_;
    StreamedImageSignal images_;
    StreamListSignal streamList_;
    mutable std::mutex mutex_;
    std::condition_variable gate_;
    bool gateClosed_ = false;
    std::vector<Call> calls_;
    std::vector<comm::hdr> writes_;
    std::vector<parameter::Values> parameters_;
    std::vector<int> quality_;
    std::map<driver::Block, std::vector<std::uint8_t>> memories_;
    std::vector<std::uint8_t> copy_;
};

} // namespace qov::test
