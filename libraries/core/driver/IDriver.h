#pragma once

// The one interface through which the rest of the system talks to a scanner. Requests
// complete once through their completion, on the caller's thread or on a driver thread,
// and never throw; signals publish what the scanner sends unasked, on driver threads.

#include "core/driver/Completion.h"
#include "core/driver/Signals.h"
#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/InertialEnums.h"
#include "core/log/Level.h"
#include "core/parameter/Map.h"
#include "core/wire/RawData.h"
#include "core/wire/Status.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace qov::sequence {
// Passed through unchanged; the drivers never look inside.
struct Script;
struct Sequences;
struct AfeInfo;
struct PowerSupplyInfo;
struct InertialInfo;
} // namespace qov::sequence

namespace qov {
struct UserControlsCalc;
} // namespace qov

namespace qov::driver {

class IDriver {
public:
    virtual ~IDriver() = default;

    /// Opens the command connection to a numeric address; answers the local address of the
    /// connection (empty when it cannot be read). Fails with "Operation timed out" when
    /// the connection is not up within the timeout. `network` selects the platform
    /// network that the socket is bound to.
    virtual void connect(std::string host, unsigned short port, long network,
                         std::chrono::milliseconds timeout,
                         Completion<const std::string&> done) = 0;
    virtual void disconnect(Done done) = 0;
    /// Credentials of this side for later connections; an empty text drops them.
    virtual void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                               std::string passPhrase, Done done) = 0;
    virtual void getStatus(Completion<const StatusInfo&> done) = 0;
    /// The probe itself arrives on probeInfoSignal.
    virtual void getProbeInfo(Done done) = 0;
    /// The stream list itself arrives on imageInfoSignal.
    virtual void getImageInfo(Done done) = 0;
    /// Opens the image stream on a port of the system's choosing and tells the scanner to
    /// stream there; answers the port.
    virtual void setUDPAddress(std::string address, Completion<unsigned short> done) = 0;
    /// Opens the image stream where the scanner says it streams, or as setUDPAddress with
    /// the local address that connect answered; answers the port.
    virtual void getMulticastInfo(std::string localAddress, Completion<unsigned short> done) = 0;
    virtual void sendScripts(const std::shared_ptr<const sequence::Script>& script,
                             const std::shared_ptr<const sequence::Sequences>& sequences,
                             const std::shared_ptr<const Probe>& probe,
                             const std::shared_ptr<const UserControlsCalc>& userControls,
                             const std::shared_ptr<const parameter::Map>& parameters,
                             Done done) = 0;
    virtual Canceller writeToZynqMemory(Block block, int offset, const unsigned char* data,
                                        unsigned long size, Done done, Progress progress) = 0;
    /// The data handed to the completion is valid only while it runs.
    virtual Canceller readFromZynqMemory(Block block, int offset, unsigned long size,
                                         Completion<const unsigned char*, unsigned long> done,
                                         Progress progress) = 0;
    virtual void getBlockSize(Block block, Completion<unsigned int> done) = 0;
    /// The entries arrive on logEntriesSignal.
    virtual void setLogFilters(std::vector<log::Level> levels, Done done) = 0;
    virtual LogEntriesSignal& logEntriesSignal() = 0;
    virtual void requestRawData(const RawDataRequestInfo& request,
                                Completion<const RawDataResponseInfo&> done) = 0;
    virtual void requestBufferedImages(const BufferedImageRequestInfo& request,
                                       Completion<bool> done) = 0;
    virtual void runUserFunction(UserFunction function, Completion<bool> done) = 0;

    virtual StreamedImageSignal& streamedImageSignal() = 0;
    virtual HeaderSignal& headerSignal() = 0;
    virtual ImageInfoSignal& imageInfoSignal() = 0;
    virtual ProbeInfoSignal& probeInfoSignal() = 0;
    virtual FreezeSignal& freezeSignal() = 0;
    virtual CineScrollSignal& cineScrollSignal() = 0;
    virtual CinePlaybackSignal& cinePlaybackSignal() = 0;
    virtual ButtonSignal& buttonSignal() = 0;
    virtual UserFunctionSignal& userFunctionSignal() = 0;
    virtual ShutdownSignal& shutdownSignal() = 0;
    virtual ProbeGrabbedSignal& probeGrabbedSignal() = 0;
    virtual DebugMessageSignal& debugMessageSignal() = 0;
    virtual TestResultSignal& testResultSignal() = 0;
    virtual CalibrationSignal& calibrationSignal() = 0;
    /// The driver gave up the command connection after a read failure.
    virtual ConnectionLostSignal& connectionLostSignal() = 0;

    virtual void runStopSequence(bool run, Done done) = 0;
    virtual void setImagingAllowed(bool allowed, Done done) = 0;
    virtual void scrollCine(unsigned long position, Done done) = 0;
    virtual void setPlayback(const cine::Playback& playback, Done done) = 0;
    virtual void ping(const std::string& text, Done done) = 0;
    virtual void cancelShutdown(bool cancel, Done done) = 0;
    virtual void optimizeWifi(connectivity::Optimization optimization, Done done) = 0;
    virtual void requestSoftwareUpdate(const std::vector<unsigned char>& image,
                                       Completion<comm::SwUpdateResp> done) = 0;
    virtual void checkSoftwareVersion(const std::vector<unsigned char>& first,
                                      const std::vector<unsigned char>& second,
                                      Completion<comm::SwCheckResp> done) = 0;
    virtual void setVcaParameters(const sequence::AfeInfo& afe, Done done) = 0;
    virtual void setPowerSupply(const sequence::PowerSupplyInfo& powerSupply, Done done) = 0;
    virtual void setInertialModule(const sequence::InertialInfo& inertial,
                                   const inertial::Actions& actions, Done done) = 0;
    /// One parameter value: vibro, 0.0.
    virtual void sendVibroParameter(Done done) = 0;
    /// One parameter value: shutdown, 0.0.
    virtual void sendShutdownParameter(Done done) = 0;
    virtual void requestQualityStatistics(unsigned char first, unsigned char second, Done done) = 0;
    /// The result arrives on calibrationSignal.
    virtual void calibrateImu(const inertial::CalibrationType& type, Done done) = 0;
    virtual void runTest(const test::Run& run, Completion<const test::Result&> done) = 0;
};

} // namespace qov::driver
