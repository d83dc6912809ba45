/*
 * Maps driver requests onto the exchange: each function picks a command and reply type, wraps the
 * completion with resultOf and its arguments with share, and passes a handler to readWriteThen.
 * The functions return before the reply arrives; the handler finishes the request later.
 * ForwardResponse hands the decoded value on, the probe and image handlers also emit a signal, and
 * the multicast handler starts opening a stream that completes the result afterwards. The pack
 * specialisations let raw bytes and the parts of a script upload travel as ordinary payloads.
 */
#include "core/driver/socket/Requests.h"

#include "core/driver/socket/RequestExchange.h"
#include "core/driver/socket/StreamAddress.h"
#include "core/log/Filters.h"
#include "core/wire/MaybeProbe.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"
#include "core/wire/ScriptUpload.h"
#include "core/wire/StreamList.h"

#include <boost/asio/post.hpp>

namespace qov::driver::requests {

/// Bytes that travel as one sub-packet, unchanged (the software digests).
struct RawBytes {
    // The wrapper gives the bytes a type of their own, so that encodePayload reaches the
    // specialisation of pack below.
    std::vector<unsigned char> bytes;
};

/// The five records of a script upload, shared until the exchange has ended.
struct ScriptUpload {
    // Any of the five may still be null at this point; packing part 1 is what checks them.
    std::shared_ptr<const sequence::Script> script;
    std::shared_ptr<const sequence::Sequences> sequences;
    std::shared_ptr<const Probe> probe;
    std::shared_ptr<const UserControlsCalc> userControls;
    std::shared_ptr<const parameter::Map> parameters;
};

/// Payload K of the upload in the scanner's order: 1 probe, 2 user controls, 3 script,
/// 4 sequences, 5 parameter map.
template <int K>
struct UploadPart {
    // All five parts point to the same upload; K only selects which pack specialisation runs.
    std::shared_ptr<const ScriptUpload> upload;
};

} // namespace qov::driver::requests

namespace qov::comm {
// These specialisations must stay above the request functions, because a specialisation has to be
// declared before the first use that would instantiate the template.
template <>
void pack<driver::requests::RawBytes>(const driver::requests::RawBytes& value, Builder& builder) {
    copyIntoBuilder(value.bytes.data(), value.bytes.size(), builder);
}

// The first payload packed checks all five inputs, in argument order, before anything else.
template <>
void pack<driver::requests::UploadPart<1>>(const driver::requests::UploadPart<1>& part,
                                           Builder& builder) {
    const driver::requests::ScriptUpload& u = *part.upload;
    // The text thrown here is caught around the packing in readWriteThen, so the upload fails with
    // it and nothing is written.
    if (const char* missing = missingUploadInput(u.script.get(), u.sequences.get(), u.probe.get(),
                                                 u.userControls.get(), u.parameters.get())) {
        throw std::runtime_error(missing);
    }
    pack(*u.probe, builder);
}
template <>
void pack<driver::requests::UploadPart<2>>(const driver::requests::UploadPart<2>& part,
                                           Builder& builder) {
    // Dereferenced without a check, as are parts 3 to 5: part 1 is packed first and throws if an
    // input is missing.
    pack(*part.upload->userControls, builder);
}
template <>
void pack<driver::requests::UploadPart<3>>(const driver::requests::UploadPart<3>& part,
                                           Builder& builder) {
    // Third on the wire although the script is the first record passed to sendScripts.
    pack(*part.upload->script, builder);
}
template <>
void pack<driver::requests::UploadPart<4>>(const driver::requests::UploadPart<4>& part,
                                           Builder& builder) {
    pack(*part.upload->sequences, builder);
}
template <>
void pack<driver::requests::UploadPart<5>>(const driver::requests::UploadPart<5>& part,
                                           Builder& builder) {
    // Lands in builders[5], the last of the six that an upload writes.
    pack(*part.upload->parameters, builder);
}
} // namespace qov::comm

namespace qov::driver::requests {
namespace {

using comm::Command;
using namespace exchange;

/// Command 9: an error text in the reply fails the upload with that text.
struct UploadHandler {
    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, const comm::MaybeError& reply) const {
        // Only the presence of a text decides: a reply without one is a success.
        if (reply.error) {
            result->setError(Error(ErrorType::failed, *reply.error));
        } else {
            (*result)(boost::none);
        }
    }
};

// A reply without a probe still succeeds; it just emits nothing.
struct ProbeHandler {
    // Points into the Impl, which therefore has to outlive the exchange.
    SocketSignals* signals;

    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, comm::MaybeProbe reply) const {
        (*result)(boost::none);
        if (reply.probe) {
            // Moved into a shared constant object, so receivers can hold on to it without copying
            // the probe.
            signals->probeInfo(std::make_shared<const Probe>(std::move(*reply.probe)));
        }
    }
};

// Unlike the probe handler it emits after every decoded reply, even when the list is empty.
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
    // Kept for the empty answer only; it is not sent with the request.
    std::shared_ptr<const std::string> localAddress;

    template <class Result>
    void operator()(const std::shared_ptr<Result>& result, const std::string& reply) const {
        if (reply.empty()) {
            // The result is handed on rather than completed here, so the caller hears nothing
            // until setUDPAddress has finished with it.
            impl->setUDPAddress(localAddress, 0, result, StreamAnswer::streamIp);
            return;
        }
        StreamAddress group;
        try {
            group = parseStreamAddress(reply);
        } catch (const std::exception& error) {
            // An address that cannot be parsed fails the request before any stream is opened.
            result->setError(Error(ErrorType::exception, error.what()));
            return;
        }
        // The caller learns the port once the socket is bound and the group joined.
        auto opened = std::make_shared<Socket::Impl::PortResult>(
            [result](const boost::optional<Error>& error, unsigned short port) {
                // Adds the context to the message: an error "X" reaches the caller as "Failed to
                // open UDP session: X".
                if (error) {
                    result->setError(Error(ErrorType::exception,
                                           "Failed to open UDP session: " + error->message));
                } else {
                    (*result)(boost::none, port);
                }
            });
        // The address is copied into shared ownership because group ends with this call, and
        // opened keeps the caller's result alive through its capture.
        impl->setUDPAddress(share(group.address), group.port, opened, StreamAnswer::port);
    }
};

} // namespace

// No payload, so the header is the only sub-packet sent.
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

// The address travels in the handler instead of a payload, since it matters only once the scanner
// has answered.
void getMulticastInfo(Socket::Impl& impl, std::string localAddress,
                      Completion<unsigned short> done) {
    impl.readWriteThen<Command::getMulticast, std::string>(
        resultOf(std::move(done)), MulticastHandler{&impl, share(std::move(localAddress))});
}

void sendScripts(Socket::Impl& impl, const std::shared_ptr<const sequence::Script>& script,
                 const std::shared_ptr<const sequence::Sequences>& sequences,
                 const std::shared_ptr<const Probe>& probe,
                 const std::shared_ptr<const UserControlsCalc>& userControls,
                 const std::shared_ptr<const parameter::Map>& parameters, Done done) {
    // Copies the five pointers, not the records, and so keeps the records alive until the last
    // part is released.
    const auto upload = std::make_shared<const ScriptUpload>(
        ScriptUpload{script, sequences, probe, userControls, parameters});
    // The order of these arguments is the order on the wire, and part 1 must stay first because
    // its packing checks the inputs for the others.
    impl.readWriteThen<Command::setScript, comm::MaybeError>(
        resultOf(std::move(done)), UploadHandler{}, share(UploadPart<1>{upload}),
        share(UploadPart<2>{upload}), share(UploadPart<3>{upload}), share(UploadPart<4>{upload}),
        share(UploadPart<5>{upload}));
}

// An empty reply payload reads as size 0 and four bytes as the number; any other length fails the
// request.
void getBlockSize(Socket::Impl& impl, Block block, Completion<unsigned int> done) {
    impl.readWriteThen<Command::getSizeInBytes, std::uint32_t>(resultOf(std::move(done)),
                                                               ForwardResponse{}, share(block));
}

// The request is copied by share, so the caller's reference need only last for this call.
void requestRawData(Socket::Impl& impl, const RawDataRequestInfo& request,
                    Completion<const RawDataResponseInfo&> done) {
    impl.readWriteThen<Command::rawDataRequest, RawDataResponseInfo>(
        resultOf(std::move(done)), ForwardResponse{}, share(request));
}

// A false reply is delivered as a value without an error, whereas Acknowledged would turn it into
// a failure.
void requestBufferedImages(Socket::Impl& impl, const BufferedImageRequestInfo& request,
                           Completion<bool> done) {
    impl.readWriteThen<Command::bufferedImagesRequest, bool>(resultOf(std::move(done)),
                                                             ForwardResponse{}, share(request));
}

// Only the lowest bit of the reply byte counts: 3 answers true, 2 answers false, and an empty
// payload answers false as well.
void runUserFunction(Socket::Impl& impl, UserFunction function, Completion<bool> done) {
    impl.readWriteThen<Command::runUserFunction, bool>(resultOf(std::move(done)), ForwardResponse{},
                                                       share(function));
}

// Copies the whole vector, so the caller may release it on return, and sends it as one payload
// rather than in chunks.
void requestSoftwareUpdate(Socket::Impl& impl, const std::vector<unsigned char>& image,
                           Completion<comm::SwUpdateResp> done) {
    impl.readWriteThen<Command::requestSoftwareUpdate, comm::SwUpdateResp>(
        resultOf(std::move(done)), ForwardResponse{}, share(RawBytes{image}));
}

// Two payloads, three sub-packets with the header; swapping the arguments swaps their places on
// the wire.
void checkSoftwareVersion(Socket::Impl& impl, const std::vector<unsigned char>& first,
                          const std::vector<unsigned char>& second,
                          Completion<comm::SwCheckResp> done) {
    impl.readWriteThen<Command::checkSoftwareVersion, comm::SwCheckResp>(
        resultOf(std::move(done)), ForwardResponse{}, share(RawBytes{first}),
        share(RawBytes{second}));
}

// Once the reply decodes, the completion gets no error, whatever the test::Result says; the caller
// has to look into the result itself.
void runTest(Socket::Impl& impl, const test::Run& run, Completion<const test::Result&> done) {
    impl.readWriteThen<Command::runTest, test::Result>(resultOf(std::move(done)), ForwardResponse{},
                                                       share(run));
}

} // namespace qov::driver::requests
