// The requests that the scanner only acknowledges (settings, controls, the ping): one true or
// false reply each. A unit of their own: with the other requests, one unit compiled for 24 s.

#include "core/driver/socket/Requests.h"

#include "core/driver/socket/RequestExchange.h"
#include "core/log/Filters.h"
#include "core/sequence/AfeInfo.h"
#include "core/sequence/InertialInfo.h"
#include "core/sequence/PowerSupplyInfo.h"
#include "core/wire/Message.h"
#include "core/wire/ParameterValue.h"

namespace qov::driver::requests {
namespace {

using comm::Command;
using namespace exchange;

// Builds the one-entry list for the two setParameters requests below. The value is always 0.0, so
// their messages differ only in the param they name.
parameter::Values oneParameter(parameter::Param param) {
    parameter::Values values;
    parameter::Value value;
    value.param = param;
    value.value = 0.0;
    values.values.push_back(value);
    return values;
}

} // namespace

// The levels come by value and are moved on into the filters, so a caller that moves its vector in
// causes no copy of the elements.
void setLogFilters(Socket::Impl& impl, std::vector<log::Level> levels, Done done) {
    acknowledged<Command::setLogFilters>(impl, std::move(done),
                                         share(log::Filters{std::move(levels)}));
}

// Starting and stopping share one command; only the flag tells them apart.
void runStopSequence(Socket::Impl& impl, bool run, Done done) {
    acknowledged<Command::startStopSequencer>(impl, std::move(done), share(run));
}

void setImagingAllowed(Socket::Impl& impl, bool allowed, Done done) {
    acknowledged<Command::setImagingAllowed>(impl, std::move(done), share(allowed));
}

// The position is widened to 64 bits explicitly, because unsigned long has only 32 bits on some
// platforms; the argument's type is then the same everywhere.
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

// A false flag is not dropped here: it goes out as a request of its own, with its own answer to
// done.
void cancelShutdown(Socket::Impl& impl, bool cancel, Done done) {
    acknowledged<Command::cancelShutdown>(impl, std::move(done), share(cancel));
}

void optimizeWifi(Socket::Impl& impl, connectivity::Optimization optimization, Done done) {
    acknowledged<Command::optimizeWifiConfiguration>(impl, std::move(done), share(optimization));
}

void setVcaParameters(Socket::Impl& impl, const sequence::AfeInfo& afe, Done done) {
    acknowledged<Command::setVcaParameters>(impl, std::move(done), share(afe));
}

void setPowerSupply(Socket::Impl& impl, const sequence::PowerSupplyInfo& powerSupply, Done done) {
    acknowledged<Command::setPowerSupplyParameters>(impl, std::move(done), share(powerSupply));
}

// Both structures travel in one request, so a single done answers for the two together. The
// settings go first and the actions second.
void setInertialModule(Socket::Impl& impl, const sequence::InertialInfo& inertial,
                       const inertial::Actions& actions, Done done) {
    acknowledged<Command::setInertialModuleParameters>(impl, std::move(done), share(inertial),
                                                       share(actions));
}

// The caller has no value to choose: oneParameter fills in 0.0 beside the vibro param.
void sendVibroParameter(Socket::Impl& impl, Done done) {
    acknowledged<Command::setParameters>(impl, std::move(done),
                                         share(oneParameter(parameter::Param::vibro)));
}

// Uses the same command and list builder as sendVibroParameter, so a change to oneParameter alters
// both requests.
void sendShutdownParameter(Socket::Impl& impl, Done done) {
    acknowledged<Command::setParameters>(impl, std::move(done),
                                         share(oneParameter(parameter::Param::shutdown)));
}

// The two bytes are passed on separately and in the order given; swapping them would still
// compile, as both have the same type.
void requestQualityStatistics(Socket::Impl& impl, unsigned char first, unsigned char second,
                              Done done) {
    acknowledged<Command::qualityStatistics>(impl, std::move(done), share(first), share(second));
}

void calibrateImu(Socket::Impl& impl, const inertial::CalibrationType& type, Done done) {
    acknowledged<Command::calibrateTheImu>(impl, std::move(done), share(type));
}

} // namespace qov::driver::requests
