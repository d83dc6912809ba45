#pragma once

// The facade through which a listener follows a scanner that another device controls: it
// owns the driver (through its wrapper), turns each request into a one-shot result and
// hands out the signals on which the scanner's messages, stream lists and images arrive.
// Requests call the driver at once on the caller's thread; completions and signals run on
// the driver's threads, so callers that need their own thread post onward themselves.
// Requests the scanner answers are bounded: one left unanswered while the connection stays
// open completes with code 2 after the request limit.

#include "core/driver/Completion.h"
#include "core/driver/DriverDeleter.h"
#include "core/driver/Signals.h"
#include "core/driver/Wrapper.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/log/Level.h"
#include "core/wire/RawData.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qov {

class ReadOnly {
public:
    using FrameSize = driver::Wrapper::FrameSize;
    using RawBytes = std::shared_ptr<const std::vector<unsigned char>>;

    /// Takes the driver (not null) and the reader of compressed frame sizes. `requestLimit`
    /// bounds the wait for the scanner's answer to each request but connect, disconnect,
    /// the credentials and the raw data read (which has its canceller): "Timeout after N
    /// seconds" once it passes.
    ReadOnly(driver::DriverPtr driver, FrameSize frameSize,
             std::chrono::nanoseconds requestLimit = std::chrono::seconds(10));
    /// Destroys the driver; requests still in flight are dropped uncalled.
    ~ReadOnly();
    /// Leaves the source empty: only the destination may be used.
    ReadOnly(ReadOnly&& other) noexcept;
    ReadOnly& operator=(ReadOnly&& other) noexcept;
    ReadOnly(const ReadOnly&) = delete;
    ReadOnly& operator=(const ReadOnly&) = delete;

    /// Opens the command connection, then the image stream where the scanner streams;
    /// answers the stream's port (0 after an error). `timeout` bounds the whole of it:
    /// "Operation timed out" when the stream is not open by then, and the session is let go
    /// first, as a disconnect does, unless a newer connect or a disconnect has begun.
    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout, driver::Completion<unsigned short> done) const;
    void disconnect(driver::Done done);
    void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                       std::string passPhrase, driver::Done done);
    void checkSoftwareVersion(std::vector<unsigned char> first,
                              const std::vector<unsigned char>& second,
                              driver::Completion<comm::SwCheckResp> done);
    void setLogFilters(std::vector<log::Level> levels, driver::Done done);
    /// The probe arrives on probeInfoSignal.
    void getProbeInfo(driver::Done done);
    /// The stream list arrives on streamListSignal, its info map on infoMapSignal.
    void getImageInfo(driver::Done done);
    void requestRawData(const RawDataRequestInfo& request,
                        driver::Completion<const RawDataResponseInfo&> done);
    void runUserFunction(driver::UserFunction function, driver::Completion<bool> done);
    /// Reads `size` bytes of the scanner's raw data memory; "Missing data" when the read
    /// succeeds without bytes. The canceller completes the read as cancelled once.
    driver::Canceller readRawData(unsigned long size, driver::Completion<const RawBytes&> done,
                                  driver::Progress progress);

    driver::Wrapper::ImageSignal& imageSignal();
    driver::Wrapper::InfoMapSignal& infoMapSignal();
    driver::Wrapper::InfoMapSignal& infoSignal() { return infoMapSignal(); }
    driver::Wrapper::StreamListSignal& streamListSignal();
    driver::StreamedImageSignal& streamedImageSignal();
    driver::HeaderSignal& headerSignal();
    driver::ProbeInfoSignal& probeInfoSignal();
    driver::ProbeInfoSignal& probeSignal() { return probeInfoSignal(); }
    driver::FreezeSignal& freezeSignal();
    driver::CineScrollSignal& cineScrollSignal();
    driver::CinePlaybackSignal& cinePlaybackSignal();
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
