/*
 * Passes events to a stored function; a null event, an empty function or a false result leaves the
 * decision to QObject's own filter.
 */
#include "core/qt/EventHandler.h"

#include <utility>

namespace qov {

EventHandler::EventHandler(std::function<bool(QEvent*)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

bool EventHandler::eventFilter(QObject* watched, QEvent* event) {
    if (event != nullptr && handler_ && handler_(event)) {
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qov

#include "moc_EventHandler.cpp"
