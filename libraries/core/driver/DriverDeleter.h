#pragma once

#include <memory>

namespace qov::driver {

class IDriver;

/// Destroys a driver through its virtual destructor; null is left alone.
struct DriverDeleter {
    void operator()(IDriver* driver) const noexcept;
};

/// How drivers are handed out and owned.
using DriverPtr = std::unique_ptr<IDriver, DriverDeleter>;

} // namespace qov::driver
