#pragma once

// Listening to a scanner another device controls: the connected state, the descriptions
// asked for on each link, the screen kept awake on the listening page, and the other
// device's freeze, cine scroll and playback mirrored locally.

#include "core/qt/PropertyQt.h"

#include <QObject>

#include <boost/signals2/connection.hpp>

#include <functional>
#include <memory>
#include <vector>

namespace qov {
class FunctionQueue;
class IScrollable;
class ReadOnly;
} // namespace qov

namespace qov::model {

class Listen : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)

public:
    /// `freeze` (called with true when the scanner stopped imaging) and the cine are called
    /// on the driver's thread; the cine must outlive the model.
    Listen(ReadOnly& facade, const PropertyQt<bool>& tcpConnected, const PropertyQt<int>& appPage,
           const std::shared_ptr<FunctionQueue>& queue, const std::function<void(bool)>& freeze,
           IScrollable& cine, QObject* parent = nullptr);
    ~Listen() override;

    bool connected() const { return connected_; }

public slots:
    void setTCPConnected(bool connected);
    void setAppPage(int page);

signals:
    void connectedChanged(bool connected);

private:
    ReadOnly& facade_;
    std::shared_ptr<FunctionQueue> queue_;
    bool listeningPage_;
    bool connected_;
    // Released first, so no scanner message arrives during destruction.
    std::vector<boost::signals2::scoped_connection> subscriptions_;
};

} // namespace qov::model
