#pragma once

// The completion and progress functions that export and upload hand around as shared
// pointers.

#include <boost/optional/optional.hpp>

#include <functional>
#include <memory>
#include <string>

namespace qov::upload {

/// Completed once: no error on success, else the error's text.
using CallbackPtr = std::shared_ptr<const std::function<void(const boost::optional<std::string>&)>>;
/// (bytes sent, total bytes).
using ProgressCallbackPtr = std::shared_ptr<const std::function<void(long long, long long)>>;

} // namespace qov::upload
