#pragma once

// The driver without a scanner: it answers from an in-process simulated scanner, on one
// thread of its own, and forwards the process's own log records as if a scanner had sent
// them.

#include "core/driver/IDriver.h"
#include "core/enums/types/ImageEnums.h"
#include "core/image/DataBlock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qov {
class IMachine;
} // namespace qov

namespace qov::driver {

struct LentSignals;

class Local : public IDriver {
public:
    /// Compresses a frame: (bytes, samples per line, lines, quality, compression).
    using Encoder = std::function<DataBlock(const std::uint8_t*, int, int, int, CompressionType)>;
    /// Makes the simulated scanner from the signals that the driver lends it.
    using MachineFactory = std::function<std::unique_ptr<IMachine>(LentSignals&)>;

    /// The simulated scanner keeps its data and test data under `directory` and compresses
    /// frames with `encoder`.
    Local(const std::string& directory, Encoder encoder);
    /// Runs over the scanner that `makeMachine` makes (tests give a fake one).
    explicit Local(const MachineFactory& makeMachine);
    /// Lets queued requests run and answer, then drops requests made later (from the
    /// scanner's thread, say), stops log forwarding and releases the scanner and the
    /// signals. Must not run on the driver's own thread.
    ~Local() override;
    Local(const Local&) = delete;
    Local& operator=(const Local&) = delete;

    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout, Completion<const std::string&> done) override;
    void disconnect(Done done) override;
    void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                       std::string passPhrase, Done done) override;
    void getStatus(Completion<const StatusInfo&> done) override;
    void getProbeInfo(Done done) override;
    void getImageInfo(Done done) override;
    void setUDPAddress(std::string address, Completion<unsigned short> done) override;
    void getMulticastInfo(std::string localAddress, Completion<unsigned short> done) override;
    void sendScripts(const std::shared_ptr<const sequence::Script>& script,
                     const std::shared_ptr<const sequence::Sequences>& sequences,
                     const std::shared_ptr<const Probe>& probe,
                     const std::shared_ptr<const UserControlsCalc>& userControls,
                     const std::shared_ptr<const parameter::Map>& parameters, Done done) override;
    Canceller writeToZynqMemory(Block block, int offset, const unsigned char* data,
                                unsigned long size, Done done, Progress progress) override;
    Canceller readFromZynqMemory(Block block, int offset, unsigned long size,
                                 Completion<const unsigned char*, unsigned long> done,
                                 Progress progress) override;
    void getBlockSize(Block block, Completion<unsigned int> done) override;
    void setLogFilters(std::vector<log::Level> levels, Done done) override;
    LogEntriesSignal& logEntriesSignal() override;
    void requestRawData(const RawDataRequestInfo& request,
                        Completion<const RawDataResponseInfo&> done) override;
    void requestBufferedImages(const BufferedImageRequestInfo& request,
                               Completion<bool> done) override;
    void runUserFunction(UserFunction function, Completion<bool> done) override;

    StreamedImageSignal& streamedImageSignal() override;
    HeaderSignal& headerSignal() override;
    ImageInfoSignal& imageInfoSignal() override;
    ProbeInfoSignal& probeInfoSignal() override;
    FreezeSignal& freezeSignal() override;
    CineScrollSignal& cineScrollSignal() override;
    CinePlaybackSignal& cinePlaybackSignal() override;
    ButtonSignal& buttonSignal() override;
    UserFunctionSignal& userFunctionSignal() override;
    ShutdownSignal& shutdownSignal() override;
    ProbeGrabbedSignal& probeGrabbedSignal() override;
    DebugMessageSignal& debugMessageSignal() override;
    TestResultSignal& testResultSignal() override;
    CalibrationSignal& calibrationSignal() override;
    ConnectionLostSignal& connectionLostSignal() override;

    void runStopSequence(bool run, Done done) override;
    void setImagingAllowed(bool allowed, Done done) override;
    void scrollCine(unsigned long position, Done done) override;
    void setPlayback(const cine::Playback& playback, Done done) override;
    void ping(const std::string& text, Done done) override;
    void cancelShutdown(bool cancel, Done done) override;
    void optimizeWifi(connectivity::Optimization optimization, Done done) override;
    void requestSoftwareUpdate(const std::vector<unsigned char>& image,
                               Completion<comm::SwUpdateResp> done) override;
    void checkSoftwareVersion(const std::vector<unsigned char>& first,
                              const std::vector<unsigned char>& second,
                              Completion<comm::SwCheckResp> done) override;
    void setVcaParameters(const sequence::AfeInfo& afe, Done done) override;
    void setPowerSupply(const sequence::PowerSupplyInfo& powerSupply, Done done) override;
    void setInertialModule(const sequence::InertialInfo& inertial, const inertial::Actions& actions,
                           Done done) override;
    void sendVibroParameter(Done done) override;
    void sendShutdownParameter(Done done) override;
    void requestQualityStatistics(unsigned char first, unsigned char second, Done done) override;
    void calibrateImu(const inertial::CalibrationType& type, Done done) override;
    void runTest(const test::Run& run, Completion<const test::Result&> done) override;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::driver
