/*
 * Maps unasked messages to typed signals. The router calls a handler with the payload and an
 * untyped context; the handler checks the packet count, parses the one packet into a new record
 * and passes it to the emit specialization for that record type. The record type alone therefore
 * selects the signal, while the command serves parsing and logging. A message that fails a check
 * is logged and reaches no signal.
 */
#include "core/driver/socket/Unsolicited.h"

#include "core/driver/socket/ReplyParse.h"
#include "core/driver/socket/SocketSignals.h"
#include "core/log/Log.h"
#include "core/wire/Calibration.h"
#include "core/wire/Events.h"
#include "core/wire/Playback.h"
#include "core/wire/StreamList.h"
#include "core/wire/Test.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qov::driver {
namespace {

using Payload = std::vector<std::vector<std::uint8_t>>;
using comm::Command;

// Declared without a body on purpose of the specializations below: a record type that has none
// cannot be built into a handler.
template <class T>
void emit(SocketSignals& signals, const std::shared_ptr<T>& record);

template <>
void emit(SocketSignals& s, const std::shared_ptr<StreamList>& r) {
    // The slots get the parsed record itself, shared and const, without a copy.
    s.imageInfo(std::shared_ptr<const StreamList>(r));
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<Probe>& r) {
    s.probeInfo(std::shared_ptr<const Probe>(r));
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<log::Entries>& r) {
    s.logEntries(std::shared_ptr<const log::Entries>(r));
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<FreezeInfo>& r) {
    // Passed by reference: the record is released when the handler returns, so a slot that needs
    // it later must copy it.
    s.freeze(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<std::uint64_t>& r) {
    // The wire value is parsed as 64 bits and converted to the type the signal carries.
    s.cineScroll(static_cast<unsigned long>(*r));
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<cine::Playback>& r) {
    s.cinePlayback(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<ShutdownInfo>& r) {
    s.shutdown(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<std::string>& r) {
    s.debugMessage(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<ButtonInfo>& r) {
    s.button(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<inertial::CalibrationInfo>& r) {
    s.calibration(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<test::Result>& r) {
    s.testResult(*r);
}
template <>
void emit(SocketSignals& s, const std::shared_ptr<UserFunction>& r) {
    s.userFunction(*r);
}

/// One message of a row that carries one record: parse it, emit it, or log why not.
template <Command C, class T>
void receiveAdditional(std::int32_t id, const Payload& payload, void* context) {
    // Checked before front(), which needs at least one packet. Both an empty payload and one of
    // two packets end here.
    if (payload.size() != 1) {
        QOV_LOG(error) << "Received " << payload.size() << " packets with " << enums::toString(C)
                       << " command rather than the expected 1";
        return;
    }
    // A new record for each message, because slots may still hold the one before.
    auto record = std::make_shared<T>();
    const auto& bytes = payload.front();
    // parsePayload returns an error or nothing. After an error the record may be partly filled, so
    // it must not be emitted.
    if (const auto error = parsePayload(bytes, C, id, *record)) {
        QOV_LOG(error) << "Could not receive additional info from scanner: "
                       << enums::toString(error->code) << ": " << error->message;
        return;
    }
    // The cast is unchecked: the router's context has to be a pointer to SocketSignals that is
    // still alive.
    emit(*static_cast<SocketSignals*>(context), record);
}

/// "probe grabbed" carries nothing.
void callSignal(std::int32_t id, const Payload& payload, void* context) {
    if (!payload.empty()) {
        QOV_LOG(error) << "Received " << payload.size() << " packets with "
                       << enums::toString(Command::probeGrabbed) << " command (" << id
                       << ") rather than the expected 0";
        return;
    }
    static_cast<SocketSignals*>(context)->probeGrabbed();
}

} // namespace

// In each row the key and the first template argument must be the same command, or the message
// would be parsed and logged as another. Two rows with the same record type would emit on the same
// signal.
comm::MessageRouter::Handlers unsolicitedHandlers() {
    return {
        {Command::newImageInfo, &receiveAdditional<Command::newImageInfo, StreamList>},
        {Command::newProbeInfo, &receiveAdditional<Command::newProbeInfo, Probe>},
        {Command::newLogEntries, &receiveAdditional<Command::newLogEntries, log::Entries>},
        {Command::probeStartStop, &receiveAdditional<Command::probeStartStop, FreezeInfo>},
        {Command::cineScroll, &receiveAdditional<Command::cineScroll, std::uint64_t>},
        {Command::cinePlayback, &receiveAdditional<Command::cinePlayback, cine::Playback>},
        {Command::probeAboutToPowerDown,
         &receiveAdditional<Command::probeAboutToPowerDown, ShutdownInfo>},
        {Command::probeGrabbed, &callSignal},
        {Command::debugMessage, &receiveAdditional<Command::debugMessage, std::string>},
        {Command::buttonPress, &receiveAdditional<Command::buttonPress, ButtonInfo>},
        {Command::resultOfCalibrationAttempt,
         &receiveAdditional<Command::resultOfCalibrationAttempt, inertial::CalibrationInfo>},
        {Command::testResult, &receiveAdditional<Command::testResult, test::Result>},
        {Command::userFunction, &receiveAdditional<Command::userFunction, UserFunction>},
    };
}

} // namespace qov::driver
