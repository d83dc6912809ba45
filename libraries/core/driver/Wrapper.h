#pragma once

// Owns the driver in use and turns its stream lists and frames into info maps and images.
// It has no thread of its own: its work runs inside the driver's emissions.

#include "core/driver/DriverDeleter.h"
#include "core/driver/IDriver.h"
#include "core/image/Image.h"
#include "core/image/ImageInfo.h"
#include "core/image/InfoMap.h"
#include "core/wire/StreamList.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <memory>
#include <mutex>

namespace qov::driver {

class Wrapper {
public:
    /// Answers the dimensions of a compressed frame; called on the stream thread.
    using FrameSize = Size (*)(const unsigned char* data, unsigned long size);
    using ImageSignal = boost::signals2::signal<void(const std::shared_ptr<const Image>&)>;
    using InfoMapSignal = boost::signals2::signal<void(const std::shared_ptr<const InfoMap>&)>;
    using StreamListSignal =
        boost::signals2::signal<void(const std::shared_ptr<const StreamList>&)>;

    /// Takes the driver (which must not be null) and listens to its stream lists; asks the
    /// driver for nothing.
    Wrapper(DriverPtr driver, FrameSize frameSize);
    /// Disconnects from the driver and destroys it, ending its threads, before the signals.
    ~Wrapper();
    Wrapper(const Wrapper&) = delete;
    Wrapper& operator=(const Wrapper&) = delete;

    IDriver& driver() const noexcept { return *driver_; }

    /// One emission per frame that fits the current info map.
    ImageSignal& imageSignal() noexcept { return imageSignal_; }
    /// One emission per stream list, also when the map is unchanged.
    InfoMapSignal& infoMapSignal() noexcept { return infoMapSignal_; }
    /// The driver's stream lists, unchanged.
    StreamListSignal& streamListSignal() noexcept { return streamListSignal_; }

    /// Checks the following frames against a map, then publishes it; a null map stops image
    /// handling until the next stream list.
    void newImageInfo(const std::shared_ptr<const InfoMap>& given);

private:
    void onStreamList(const std::shared_ptr<const StreamList>& list);
    /// Checks the following frames against the map unless it equals the current one.
    void listen(const std::shared_ptr<const InfoMap>& map);

    ImageSignal imageSignal_;
    InfoMapSignal infoMapSignal_;
    StreamListSignal streamListSignal_;
    DriverPtr driver_;
    FrameSize frameSize_;
    boost::signals2::scoped_connection infoConnection_;
    boost::signals2::scoped_connection imageConnection_;
    std::shared_ptr<const InfoMap> infoMap_;
    /// Stream lists may arrive on two driver threads at once (a reply and an unasked one).
    std::mutex mutex_;
};

} // namespace qov::driver
