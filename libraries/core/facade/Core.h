#pragma once

// The facade through which the application controls its scanner: it owns the driver
// (through its wrapper), one worker thread and one thread for connect time-outs, turns
// each request into a one-shot result and hands out the signals on which the scanner's
// messages and images arrive.
// Plain requests and memory reads call the driver on the caller's thread; the stream
// address after a connect, script uploads and file sends run on the worker. Completions
// and signals run on the driver's threads (or the worker), so callers post onward.

#include "core/driver/Completion.h"
#include "core/driver/DriverDeleter.h"
#include "core/driver/IDriver.h"
#include "core/driver/Signals.h"
#include "core/driver/Wrapper.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/log/Level.h"
#include "core/log/TimingInfo.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qov {

class Core {
public:
    using FrameSize = driver::Wrapper::FrameSize;
    using RawBytes = std::shared_ptr<const std::vector<unsigned char>>;
    using TimingLog = std::shared_ptr<const std::vector<log::TimingInfo>>;

    /// Takes the driver (not null) and the reader of compressed frame sizes. `uploadLimit`
    /// bounds the wait for each script upload's answer.
    Core(driver::DriverPtr driver, FrameSize frameSize,
         std::chrono::nanoseconds uploadLimit = std::chrono::seconds(10));
    /// Stops taking work: queued steps and the waiting upload complete as cancelled, a
    /// running transfer is cancelled and a running upload stops waiting; then the worker
    /// is joined and the driver destroyed.
    ~Core();
    /// Leaves the source empty: only the destination may be used.
    Core(Core&& other) noexcept;
    Core& operator=(Core&& other) noexcept;
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    /// Opens the command connection, then names the stream address to the scanner (the
    /// multicast address if one is set, else this device's own); answers the stream port.
    /// `timeout` bounds the whole of it: "Operation timed out" when the stream address is
    /// not answered by then, and the connection is closed as by a disconnect.
    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout, driver::Completion<unsigned short> done);
    /// Sent at once when connected ("" sends the device's own address again), else kept
    /// for the next connect.
    void setMulticastAddress(std::string address, driver::Done done);
    void disconnect(driver::Done done);
    void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                       std::string passPhrase, driver::Done done);

    void getStatus(driver::Completion<const StatusInfo&> done);
    void requestRawData(const RawDataRequestInfo& request,
                        driver::Completion<const RawDataResponseInfo&> done);
    void requestBufferedImages(const BufferedImageRequestInfo& request,
                               driver::Completion<bool> done);
    void runTest(const test::Run& run, driver::Completion<const test::Result&> done);
    void ping(const std::string& text, driver::Done done);
    void checkSoftwareVersion(const std::vector<unsigned char>& first,
                              const std::vector<unsigned char>& second,
                              driver::Completion<comm::SwCheckResp> done);

    /// Uploads the five objects on the worker, one upload at a time; a newer request
    /// replaces a waiting one, which completes as cancelled.
    void sendScripts(std::shared_ptr<const sequence::Script> script,
                     std::shared_ptr<const sequence::Sequences> sequences,
                     std::shared_ptr<const Probe> probe,
                     std::shared_ptr<const UserControlsCalc> userGain,
                     std::shared_ptr<const parameter::Map> parameters, driver::Done done);

    /// Writes a copy of the bytes into the block. Returns once the worker has started the
    /// write; called on the worker itself (from a completion that runs there) it completes
    /// at once with code 1 "sendFile called from the Core's own thread".
    driver::Canceller sendFile(driver::Block block, const unsigned char* data, unsigned long size,
                               driver::Done done, driver::Progress progress);
    driver::Canceller sendSoftwareUpdate(const unsigned char* data, unsigned long size,
                                         driver::Done done, driver::Progress progress);
    driver::Canceller sendTestSoftware(const unsigned char* data, unsigned long size,
                                       driver::Done done, driver::Progress progress);
    driver::Canceller sendImagingPlugins(const unsigned char* data, unsigned long size,
                                         driver::Done done, driver::Progress progress);
    driver::Canceller sendImageMatchData(const unsigned char* data, unsigned long size,
                                         driver::Done done, driver::Progress progress);
    /// Reads `size` bytes of raw data; "Missing data" when the read brings none.
    driver::Canceller readRawData(unsigned long size, driver::Completion<const RawBytes&> done,
                                  driver::Progress progress);
    /// Reads the whole timing log; its cancel answers at once while the read runs on.
    driver::Canceller readDebugTiming(driver::Completion<const TimingLog&> done);

    void cancelShutdown(driver::Done done);
    void optimizeWifi(connectivity::Optimization optimization, driver::Done done);
    void requestQualityStatistics(unsigned char first, unsigned char second, driver::Done done);
    void startSequence(driver::Done done);
    void stopSequence(driver::Done done);
    void setImagingAllowed(bool allowed, driver::Done done);
    void scrollCine(unsigned long position, driver::Done done);
    void setPlayback(const cine::Playback& playback, driver::Done done);
    void sendVibroParameter(driver::Done done);
    void sendShutdownParameter(driver::Done done);
    void requestSoftwareUpdate(std::vector<unsigned char> image,
                               driver::Completion<comm::SwUpdateResp> done);
    void setLogFilters(std::vector<log::Level> levels, driver::Done done);
    void calibrateImu(inertial::CalibrationType type, driver::Done done);
    void setInertialModule(const sequence::InertialInfo& inertial, const inertial::Actions& actions,
                           driver::Done done);

    driver::Wrapper::ImageSignal& imageSignal();
    driver::Wrapper::InfoMapSignal& infoMapSignal();
    driver::Wrapper::InfoMapSignal& imageInfoSignal() { return infoMapSignal(); }
    driver::Wrapper::StreamListSignal& streamListSignal();
    driver::StreamedImageSignal& streamedImageSignal();
    driver::HeaderSignal& headerSignal();
    driver::FreezeSignal& freezeSignal();
    driver::ButtonSignal& buttonSignal();
    driver::UserFunctionSignal& userFunctionSignal();
    driver::ShutdownSignal& shutdownSignal();
    driver::ProbeGrabbedSignal& probeGrabbedSignal();
    driver::DebugMessageSignal& debugMessageSignal();
    driver::TestResultSignal& testResultSignal();
    driver::CalibrationSignal& calibrationSignal();
    driver::ConnectionLostSignal& connectionLostSignal();
    driver::LogEntriesSignal& logEntriesSignal();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov
