#pragma once

#include <QObject>

#include <functional>

class QEvent;

namespace qov {

/// An event filter that hands each event to a function; install it with
/// installEventFilter on the object whose events it should see. An event for which the
/// function returns true is consumed.
class EventHandler : public QObject {
    Q_OBJECT

public:
    EventHandler(std::function<bool(QEvent*)> handler, QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QEvent*)> handler_;
};

} // namespace qov
