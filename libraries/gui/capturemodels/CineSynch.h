#pragma once

// Keeps the scanner's cine in step with the application's while frozen: the shown frame is
// sent as a scroll position (one in flight at a time, the newest one next) and playback
// changes as playback commands.

#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/imageutilities/PlaybackWrapper.h"

#include <boost/optional/optional.hpp>

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>

namespace qov {
class Core;
namespace driver {
struct Error;
}
} // namespace qov

namespace qov::model {

class CineSynch : public QObject {
    Q_OBJECT
public:
    /// A failed scroll is sent again after `retryDelay`, unless cleared meanwhile.
    CineSynch(const PropertyQt<bool>& firmwareMatches, Core& core,
              const std::shared_ptr<const FunctionQueue>& queue, QObject* parent = nullptr,
              std::chrono::milliseconds retryDelay = std::chrono::seconds(1));

public slots:
    void newFrame(qulonglong start, qulonglong end);
    void setFrozen(bool freeze);
    void setPlayback(qov::cine::PlaybackWrapper playback);
    void setFirmwareMatches(bool firmwareMatches);

private:
    void send();
    void scrolled(const boost::optional<driver::Error>& error, std::uint64_t sent);
    void clearPending();

    Core& core_;
    std::weak_ptr<const FunctionQueue> queue_;
    QTimer retry_;
    bool pending_ = false;
    std::uint64_t pendingTime_ = 0;
    bool frozen_ = false;
    bool playing_ = false;
    bool firmwareMatches_ = false;
};

} // namespace qov::model
