/*
 * Looks up the slot named by a SLOT() text on the receiver and then connects, calls or skips it.
 * The connect and invoke functions go through optionalSlotName first, so a malformed text throws
 * while a slot the receiver lacks just yields false. Calls and connections are direct, so slots
 * run on the calling or emitting thread.
 */
#include "core/qt/OptionalSlots.h"

#include <QByteArray>
#include <QObject>

#include <cstring>
#include <stdexcept>

namespace qov {

std::string optionalSlotName(QObject* receiver, const char* slot) {
    if (slot == nullptr || slot[0] != '0' + QSLOT_CODE) {
        throw std::logic_error(std::string("Invalid slot argument passed: ") +
                               (slot != nullptr ? slot : "nullptr"));
    }
    const char* signature = slot + 1;
    // indexOfSlot compares exact text, so spare whitespace in the signature must go first.
    const QByteArray normalized = QMetaObject::normalizedSignature(signature);
    if (receiver == nullptr || receiver->metaObject()->indexOfSlot(normalized.constData()) < 0) {
        return {};
    }
    const char* open = std::strchr(signature, '(');
    if (open == nullptr) {
        throw std::logic_error(std::string("Invalid slot argument passed:") + slot);
    }
    // Cuts at the parenthesis because invokeMethod takes a bare name: "1setGain(int)" gives
    // "setGain".
    return std::string(signature, open);
}

bool connectOptional(QObject* sender, const char* signal, QObject* receiver, const char* slot) {
    // A null receiver also ends here, before connect sees it.
    if (optionalSlotName(receiver, slot).empty()) {
        return false;
    }
    return static_cast<bool>(
        QObject::connect(sender, signal, receiver, slot, Qt::DirectConnection));
}

bool connectOptionalAndInvoke(QObject* sender, const char* signal, QObject* receiver,
                              const char* slot, QGenericArgument a0, QGenericArgument a1) {
    // The bare name serves the call, while the connection below needs the full slot text.
    const std::string name = optionalSlotName(receiver, slot);
    if (name.empty()) {
        return false;
    }
    // A receiver the current value did not reach is left unconnected: it would otherwise
    // follow changes from a state it never had.
    if (!QMetaObject::invokeMethod(receiver, name.c_str(), Qt::DirectConnection, a0, a1)) {
        return false;
    }
    QObject::connect(sender, signal, receiver, slot, Qt::DirectConnection);
    return true;
}

bool invokeOptional(QObject* receiver, const char* slot, QGenericArgument a0) {
    const std::string name = optionalSlotName(receiver, slot);
    if (name.empty()) {
        return false;
    }
    return QMetaObject::invokeMethod(receiver, name.c_str(), Qt::DirectConnection, a0);
}

void throwNoRequiredSlots(QObject* sender, QObject* receiver) {
    throw std::logic_error(std::string("Connecting to '") + sender->metaObject()->className() +
                           "' signals failed because the object '" +
                           receiver->metaObject()->className() +
                           "' contains none of the required slots");
}

} // namespace qov
