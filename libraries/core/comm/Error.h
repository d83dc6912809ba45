#pragma once

#include "core/enums/types/DriverEnums.h"

#include <string>
#include <utility>

namespace qov::driver {

/// What a driver request reports when it fails; it travels as the optional first argument
/// of every completion, an empty optional meaning success.
struct Error {
    ErrorType code;
    std::string message;

    Error(ErrorType code, std::string message) : code(code), message(std::move(message)) {}
};

/// The value with which a pending request is cancelled: code "Cancelled by user", no message.
inline Error cancelledError() {
    return Error(ErrorType::cancelled, std::string());
}

/// The code's name (or "Unknown error" for a code without one), then the message in
/// parentheses: "Operation timed out (abc)".
std::string toString(const Error& error);

} // namespace qov::driver
