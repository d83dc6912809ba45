#pragma once

// Records the frames lost per image data type and logs a summary at each freeze.

#include "core/thread/FunctionQueue.h"
#include "gui/wifi/FrameLossRecord.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

#include <memory>
#include <vector>

namespace qov {
class Core;
class Cine;
class Image;
} // namespace qov

namespace qov::wifi {

class FrameLoss : public QObject {
    Q_OBJECT
public:
    FrameLoss(Core& core, const Cine& cine, const std::shared_ptr<FunctionQueue>& queue,
              QObject* parent = nullptr);
    ~FrameLoss() override;

    const FrameLossRecord& record() const { return record_; }

    /// The GUI thread's side of the two signals.
    void onImage(const std::shared_ptr<const Image>& image);
    void setFreeze(bool frozen);

private:
    FrameLossRecord record_;
    std::vector<boost::signals2::scoped_connection> connections_;
};

} // namespace qov::wifi
