#pragma once

// Turning one payload sub-packet into the record a request or an unasked message carries.

#include "core/driver/Error.h"
#include "core/enums/Names.h"
#include "core/enums/types/Comm.h"
#include "core/wire/Convert.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace qov::driver {

/// Numbers travel as their bytes in host order: empty reads as 0, otherwise exactly the
/// type's size is expected; a bool takes the lowest bit of its byte.
template <class T>
T numberFromBytes(const std::uint8_t* data, std::size_t size) {
    static_assert(std::is_arithmetic_v<T>);
    if (size == 0) {
        return T{};
    }
    if (size != sizeof(T) || !data) {
        throw std::runtime_error("Could not interpret " + std::to_string(size) +
                                 " bytes as a numeric type");
    }
    if constexpr (std::is_same_v<T, bool>) {
        return (data[0] & 1u) != 0;
    } else {
        T value;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
}

/// Numbers by their bytes, everything else by its wire converter.
template <class T>
T decodePayload(const std::uint8_t* data, std::size_t size) {
    if constexpr (std::is_arithmetic_v<T>) {
        return numberFromBytes<T>(data, size);
    } else {
        return comm::fromBytes<T>(data, size);
    }
}

/// "Invalid message response for command <name> (<id>); " — the start of every reply error.
inline std::string invalidResponsePrefix(comm::Command command, std::int32_t id) {
    return "Invalid message response for command " + enums::toString(command) + " (" +
           std::to_string(id) + "); ";
}

/// Decodes the payload into `record`; on failure the record keeps its state and the error
/// (code 1) names the command and id. Any exception of the converter counts as a failure.
template <class T>
boost::optional<Error> parsePayload(const std::uint8_t* data, std::size_t size,
                                    comm::Command command, std::int32_t id, T& record) {
    try {
        record = decodePayload<T>(data, size);
        return boost::none;
    } catch (const std::exception& error) {
        return Error(ErrorType::exception,
                     invalidResponsePrefix(command, id) + "could not parse: " + error.what());
    }
}

} // namespace qov::driver
