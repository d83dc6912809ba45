#pragma once

// Connecting a core in a test fixture: the fixture is of no use unconnected, so a connect
// that fails or is not answered fails the test at once, by name, instead of later checks.

#include "core/comm/Error.h"
#include "core/facade/Core.h"
#include "core/testsupport/EventLoop.h"

#include <boost/optional.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace qov::test {

/// Connects `core` (over whatever driver it has) and waits for the answer; throws when the
/// connect failed or no answer came. The answer outlives a fixture that gave up on it.
inline void connectNow(Core& core) {
    struct Answer {
        std::atomic<bool> done{false};
        std::mutex mutex;
        boost::optional<driver::Error> error;
    };
    auto answer = std::make_shared<Answer>();
    core.connect("127.0.0.1", 9000, 0, std::chrono::seconds(1),
                 [answer](const boost::optional<driver::Error>& error, unsigned short) {
                     {
                         std::lock_guard<std::mutex> lock(answer->mutex);
                         answer->error = error;
                     }
                     answer->done = true;
                 });
    if (!processUntil([&] { return answer->done.load(); })) {
        throw std::runtime_error("the core did not answer connect");
    }
    std::lock_guard<std::mutex> lock(answer->mutex);
    if (answer->error) {
        throw std::runtime_error("connect failed: " + driver::toString(*answer->error));
    }
}

} // namespace qov::test
