#pragma once

#include "core/comm/Error.h"

#include <boost/optional/optional.hpp>

namespace qov::driver {

/// A completion for requests whose failure is only to be logged: writes the prefix
/// followed by the error's text at level error; success is silent.
class LogIfError {
public:
    /// The prefix must outlive the completion ("Failed to send cine scroll: ").
    explicit LogIfError(const char* prefix) noexcept : prefix_(prefix) {}

    void operator()(const boost::optional<Error>& error) const;

private:
    const char* prefix_;
};

} // namespace qov::driver
