#pragma once

// The peer program's simulated scanner: the demo bundle loaded into the in-process scanner
// and running from the start, the phantom cine uploaded into its test vector memory, and
// its frames sent over UDP, with frame ids of the peer's own, to the address the listener
// names with "set stream ip".

#include "tools/peer/ScannerModel.h"

#include "core/driver/StreamedImage.h"
#include "core/localdriver/LentSignals.h"
#include "core/probe/Probe.h"
#include "core/wire/StreamList.h"

#include <boost/signals2/connection.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qov {
class FrameGenerator;
} // namespace qov

namespace qov::peer {

class MachineBackend {
public:
    /// `bundle` holds the demo bundle's files, `data` is the scanner's data folder and
    /// `testVector` a zip archive of test data (none when empty). Throws std::runtime_error
    /// when the bundle does not load or describes no stream.
    MachineBackend(const std::string& bundle, const std::string& data,
                   const std::string& testVector);
    ~MachineBackend();
    MachineBackend(const MachineBackend&) = delete;
    MachineBackend& operator=(const MachineBackend&) = delete;

    Probe probe() const;
    StreamList streams() const;

    /// Sends the scanner's frames to `host`:`port` from now on.
    void start(const std::string& host, std::uint16_t port);
    void stop();
    std::uint32_t sent() const;

private:
    void queue(const driver::StreamedImage& image);
    void run();

    driver::LentSignals signals_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<driver::StreamedImage> frames_;
    std::string host_;
    std::uint16_t port_ = 0;
    bool quit_ = false;
    std::uint32_t sent_ = 0;
    std::thread sender_;
    std::unique_ptr<FrameGenerator> scanner_;
    boost::signals2::scoped_connection connection_;
};

/// Makes the model answer probe and image requests from the backend and stream to the
/// address that "set stream ip" names; a disconnect stops the stream.
void serveMachine(ScannerModel& model, MachineBackend& backend);

} // namespace qov::peer
