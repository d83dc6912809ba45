/*
 * Declares the driver for a real scanner as a thin front over a hidden engine, so that users of
 * this header need neither the networking library nor the engine's layout. Requests return at once
 * and report through their completion, while what the scanner sends unasked arrives through the
 * signals. The two hooks let the application act on the stream thread and on a new socket before
 * either is put to use. The certificate pin and the private key have to be set before the connect
 * they are meant for.
 */
#pragma once

#include "core/driver/IDriver.h"
#include "core/driver/socket/SocketOptions.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::comm {
// A forward declaration is enough, as SocketHook names the session only by reference; an
// application that implements the hook needs the full type.
class TCPSession;
} // namespace qov::comm

namespace qov::driver {

/// Runs first on the image stream's thread (the application raises its priority).
using ThreadHook = void (*)();
/// Receives each new command socket, open and not yet connected, with the network handle
/// given to connect (the application binds the socket to that network).
using SocketHook = void (*)(long network, comm::TCPSession& session);

/// The driver of a real scanner. Every request is handed to the engine's command strand and
/// answered later on a command thread; everything that outlives a call lives in the engine.
class Socket : public IDriver {
public:
    // Public although its definition is kept out of this header, because the free functions that
    // carry out the requests take a Socket::Impl by reference and must be able to name it.
    class Impl;

    // The thread hook is called without a null check, so pass a function that does nothing where
    // no priority change is wanted.
    Socket(ThreadHook threadHook, SocketHook socketHook, SocketOptions options = SocketOptions());
    ~Socket() override;
    // Copying is ruled out because the engine's threads and the signal references handed out
    // belong to one object. Declaring these also keeps the compiler from adding moves, so a Socket
    // stays where it was built.
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    /// The SHA-256 of the scanner certificate's DER form that later connections require;
    /// empty for none.
    void setCertificatePin(std::vector<std::uint8_t> sha256, Done done);

    // The host must be a numeric address, since no name is looked up. Connecting first lets go of
    // the current session, so a failed attempt does not leave the earlier connection in place. On
    // success the completion gets the local address of the connection, on failure an error and an
    // empty text.
    void connect(std::string host, unsigned short port, long network,
                 std::chrono::milliseconds timeout, Completion<const std::string&> done) override;
    void disconnect(Done done) override;
    void setPrivateKey(std::string privateKeyPath, std::string certificatePath,
                       std::string passPhrase, Done done) override;
    void getStatus(Completion<const StatusInfo&> done) override;
    void getProbeInfo(Done done) override;
    void getImageInfo(Done done) override;
    // The address may be a multicast one, in which case the group is joined. The completion gets
    // the port the stream is bound to, which the caller cannot choose.
    void setUDPAddress(std::string address, Completion<unsigned short> done) override;
    void getMulticastInfo(std::string localAddress, Completion<unsigned short> done) override;
    void sendScripts(const std::shared_ptr<const sequence::Script>& script,
                     const std::shared_ptr<const sequence::Sequences>& sequences,
                     const std::shared_ptr<const Probe>& probe,
                     const std::shared_ptr<const UserControlsCalc>& userControls,
                     const std::shared_ptr<const parameter::Map>& parameters, Done done) override;
    // A transfer can be stopped through the returned Canceller, which the other requests do not
    // offer; progress is reported apart from the final completion.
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

    // The references stay good as long as this object lives. Slots on the image and header signals
    // run on the one thread that also receives the datagrams, so a slow slot holds up the stream.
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
    StreamedImageSignal streamedImage_;
    HeaderSignal header_;
    ImageInfoSignal imageInfo_;
    ProbeInfoSignal probeInfo_;
    FreezeSignal freeze_;
    CineScrollSignal cineScroll_;
    CinePlaybackSignal cinePlayback_;
    ButtonSignal button_;
    UserFunctionSignal userFunction_;
    ShutdownSignal shutdown_;
    ProbeGrabbedSignal probeGrabbed_;
    DebugMessageSignal debugMessage_;
    TestResultSignal testResult_;
    CalibrationSignal calibration_;
    ConnectionLostSignal connectionLost_;
    LogEntriesSignal logEntries_;

private:
    // Set in the constructor and not replaced until destruction, so the methods use it without a
    // null check. Being the last member it is destroyed first, and its destructor joins the
    // threads.
    std::unique_ptr<Impl> impl;
};

} // namespace qov::driver
