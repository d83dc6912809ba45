#include "core/driver/socket/Requests.h"

#include "core/driver/socket/ReadWriteThen.h"
#include "core/driver/socket/StreamAddress.h"
#include "core/log/Filters.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/StreamList.h"

#include <boost/asio/post.hpp>

namespace qov::driver::requests {

/// Bytes that travel as one sub-packet, unchanged (the software digests).
struct RawBytes {
    std::vector<unsigned char> bytes;
};

} // namespace qov::driver::requests

namespace qov::comm {
template <>
void pack<driver::requests::RawBytes>(const driver::requests::RawBytes& value, Builder& builder) {
    copyIntoBuilder(value.bytes.data(), value.bytes.size(), builder);
}
} // namespace qov::comm

namespace qov::driver::requests {
namespace {

using comm::Command;

template <class... R>
using ResultOf = AsyncResult<void(const boost::optional<Error>&, R...)>;

template <class... R>
std::shared_ptr<ResultOf<R...>> resultOf(Completion<R...> done) {
    return std::make_shared<ResultOf<R...>>(std::move(done));
}

template <class T>
std::shared_ptr<const T> share(T value) {
    return std::make_shared<const T>(std::move(value));
}

/// Hands the decoded reply to the caller unchanged.
struct ForwardResponse {
    template <class Result, class Value>
    void operator()(const std::shared_ptr<Result>& result, Value&& value) const {
        (*result)(boost::none, std::forward<Value>(value));
    }
};

/// An acknowledgement: true succeeds, false fails the request.
template <Command C>
struct Acknowledged {
    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, bool accepted) const {
        if (accepted) {
            (*result)(boost::none);
        } else {
            result->setError(Error(ErrorType::failed,
                                   "Message with command " + enums::toString(C) + " failed."));
        }
    }
};

/// Sends C with the payloads and reads the reply as an acknowledgement.
template <Command C, class... P>
void acknowledged(Socket::Impl& impl, Done done, const std::shared_ptr<const P>&... payloads) {
    impl.readWriteThen<C, bool>(resultOf(std::move(done)), Acknowledged<C>{}, payloads...);
}

/// Commands whose payload records cannot be put on the wire by this build yet.
template <Command C>
void unavailable(Socket::Impl& impl, Done done) {
    auto result = resultOf(std::move(done));
    boost::asio::post(impl.commandStrand, [result] {
        result->setError(Error(ErrorType::exception, "Cannot send " + enums::toString(C) +
                                                         ": its payload has no wire form yet"));
    });
}

struct ProbeHandler {
    SocketSignals* signals;

    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, comm::MaybeProbe reply) const {
        (*result)(boost::none);
        if (reply.probe) {
            signals->probeInfo(std::make_shared<const Probe>(std::move(*reply.probe)));
        }
    }
};

struct ImageInfoHandler {
    SocketSignals* signals;

    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, StreamList reply) const {
        (*result)(boost::none);
        signals->imageInfo(std::make_shared<const StreamList>(std::move(reply)));
    }
};

/// Command 2: a group's address and port, or nothing (then the stream is ours to name).
struct MulticastHandler {
    Socket::Impl* impl;
    std::shared_ptr<const std::string> localAddress;

    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, const std::string& reply) const {
        if (reply.empty()) {
            impl->setUDPAddress(localAddress, 0, result, StreamAnswer::streamIp);
            return;
        }
        StreamAddress group;
        try {
            group = parseStreamAddress(reply);
        } catch (const std::exception& error) {
            result->setError(Error(ErrorType::exception, error.what()));
            return;
        }
        // The caller learns the port once the socket is bound and the group joined.
        auto opened = std::make_shared<Socket::Impl::PortResult>(
            [result](const boost::optional<Error>& error, unsigned short port) {
                if (error) {
                    result->setError(Error(ErrorType::exception,
                                           "Failed to open UDP session: " + error->message));
                } else {
                    (*result)(boost::none, port);
                }
            });
        impl->setUDPAddress(share(group.address), group.port, opened, StreamAnswer::port);
    }
};

parameter::Values oneParameter(parameter::Param param) {
    parameter::Values values;
    parameter::Value value;
    value.param = param;
    value.value = 0.0;
    values.values.push_back(value);
    return values;
}

} // namespace

void getStatus(Socket::Impl& impl, Completion<const StatusInfo&> done) {
    impl.readWriteThen<Command::getStatus, StatusInfo>(resultOf(std::move(done)),
                                                       ForwardResponse{});
}

void getProbeInfo(Socket::Impl& impl, Done done) {
    impl.readWriteThen<Command::getProbeInfo, comm::MaybeProbe>(resultOf(std::move(done)),
                                                                ProbeHandler{&impl.signals});
}

void getImageInfo(Socket::Impl& impl, Done done) {
    impl.readWriteThen<Command::getImageInfo, StreamList>(resultOf(std::move(done)),
                                                          ImageInfoHandler{&impl.signals});
}

void getMulticastInfo(Socket::Impl& impl, std::string localAddress,
                      Completion<unsigned short> done) {
    impl.readWriteThen<Command::getMulticast, std::string>(
        resultOf(std::move(done)), MulticastHandler{&impl, share(std::move(localAddress))});
}

void sendScripts(Socket::Impl& impl, const std::shared_ptr<const sequence::Script>&,
                 const std::shared_ptr<const sequence::Sequences>&,
                 const std::shared_ptr<const Probe>&,
                 const std::shared_ptr<const UserControlsCalc>&,
                 const std::shared_ptr<const parameter::Map>&, Done done) {
    unavailable<Command::setScript>(impl, std::move(done));
}

void getBlockSize(Socket::Impl& impl, Block block, Completion<unsigned int> done) {
    impl.readWriteThen<Command::getSizeInBytes, std::uint32_t>(resultOf(std::move(done)),
                                                               ForwardResponse{}, share(block));
}

void setLogFilters(Socket::Impl& impl, std::vector<log::Level> levels, Done done) {
    acknowledged<Command::setLogFilters>(impl, std::move(done),
                                         share(log::Filters{std::move(levels)}));
}

void requestRawData(Socket::Impl& impl, const RawDataRequestInfo& request,
                    Completion<const RawDataResponseInfo&> done) {
    impl.readWriteThen<Command::rawDataRequest, RawDataResponseInfo>(
        resultOf(std::move(done)), ForwardResponse{}, share(request));
}

void requestBufferedImages(Socket::Impl& impl, const BufferedImageRequestInfo& request,
                           Completion<bool> done) {
    impl.readWriteThen<Command::bufferedImagesRequest, bool>(resultOf(std::move(done)),
                                                             ForwardResponse{}, share(request));
}

void runUserFunction(Socket::Impl& impl, UserFunction function, Completion<bool> done) {
    impl.readWriteThen<Command::runUserFunction, bool>(resultOf(std::move(done)), ForwardResponse{},
                                                       share(function));
}

void runStopSequence(Socket::Impl& impl, bool run, Done done) {
    acknowledged<Command::startStopSequencer>(impl, std::move(done), share(run));
}

void setImagingAllowed(Socket::Impl& impl, bool allowed, Done done) {
    acknowledged<Command::setImagingAllowed>(impl, std::move(done), share(allowed));
}

void scrollCine(Socket::Impl& impl, unsigned long position, Done done) {
    acknowledged<Command::setCineScroll>(impl, std::move(done),
                                         share(static_cast<std::uint64_t>(position)));
}

void setPlayback(Socket::Impl& impl, const cine::Playback& playback, Done done) {
    acknowledged<Command::setCinePlayback>(impl, std::move(done), share(playback));
}

void ping(Socket::Impl& impl, const std::string& text, Done done) {
    acknowledged<Command::ping>(impl, std::move(done), share(text));
}

void cancelShutdown(Socket::Impl& impl, bool cancel, Done done) {
    acknowledged<Command::cancelShutdown>(impl, std::move(done), share(cancel));
}

void optimizeWifi(Socket::Impl& impl, connectivity::Optimization optimization, Done done) {
    acknowledged<Command::optimizeWifiConfiguration>(impl, std::move(done), share(optimization));
}

void requestSoftwareUpdate(Socket::Impl& impl, const std::vector<unsigned char>& image,
                           Completion<comm::SwUpdateResp> done) {
    impl.readWriteThen<Command::requestSoftwareUpdate, comm::SwUpdateResp>(
        resultOf(std::move(done)), ForwardResponse{}, share(RawBytes{image}));
}

void checkSoftwareVersion(Socket::Impl& impl, const std::vector<unsigned char>& first,
                          const std::vector<unsigned char>& second,
                          Completion<comm::SwCheckResp> done) {
    impl.readWriteThen<Command::checkSoftwareVersion, comm::SwCheckResp>(
        resultOf(std::move(done)), ForwardResponse{}, share(RawBytes{first}),
        share(RawBytes{second}));
}

void setVcaParameters(Socket::Impl& impl, const sequence::AfeInfo&, Done done) {
    unavailable<Command::setVcaParameters>(impl, std::move(done));
}

void setPowerSupply(Socket::Impl& impl, const sequence::PowerSupplyInfo&, Done done) {
    unavailable<Command::setPowerSupplyParameters>(impl, std::move(done));
}

void setInertialModule(Socket::Impl& impl, const sequence::InertialInfo&, const inertial::Actions&,
                       Done done) {
    unavailable<Command::setInertialModuleParameters>(impl, std::move(done));
}

void sendVibroParameter(Socket::Impl& impl, Done done) {
    acknowledged<Command::setParameters>(impl, std::move(done),
                                         share(oneParameter(parameter::Param::vibro)));
}

void sendShutdownParameter(Socket::Impl& impl, Done done) {
    acknowledged<Command::setParameters>(impl, std::move(done),
                                         share(oneParameter(parameter::Param::shutdown)));
}

void requestQualityStatistics(Socket::Impl& impl, unsigned char first, unsigned char second,
                              Done done) {
    acknowledged<Command::qualityStatistics>(impl, std::move(done), share(first), share(second));
}

void calibrateImu(Socket::Impl& impl, const inertial::CalibrationType& type, Done done) {
    acknowledged<Command::calibrateTheImu>(impl, std::move(done), share(type));
}

void runTest(Socket::Impl& impl, const test::Run& run, Completion<const test::Result&> done) {
    impl.readWriteThen<Command::runTest, test::Result>(resultOf(std::move(done)), ForwardResponse{},
                                                       share(run));
}

} // namespace qov::driver::requests
