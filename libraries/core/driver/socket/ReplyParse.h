#pragma once

// Turning one payload sub-packet into the record a request or an unasked message carries.

#include "core/comm/Error.h"
#include "core/driver/socket/ParseReply.h"
#include "core/enums/Names.h"
#include "core/enums/types/CommEnums.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace qov::driver {

/// "Invalid message response for command <name> (<id>); " — the start of every reply error.
inline std::string invalidResponsePrefix(comm::Command command, std::int32_t id) {
    return "Invalid message response for command " + enums::toString(command) + " (" +
           std::to_string(id) + "); ";
}

/// Decodes the payload into `record`; on failure the record keeps its state and the error
/// (code 1) names the command and id. Any exception of the converter counts as a failure.
template <class T>
boost::optional<Error> parsePayload(const std::vector<std::uint8_t>& payload, comm::Command command,
                                    std::int32_t id, T& record) {
    try {
        record = parseReply<T>(payload);
        return boost::none;
    } catch (const std::exception& error) {
        return Error(ErrorType::exception,
                     invalidResponsePrefix(command, id) + "could not parse: " + error.what());
    }
}

} // namespace qov::driver
