#pragma once

// Connecting to whichever of a set of slots a receiver from the user interface side
// happens to have, through the SIGNAL()/SLOT() texts ("2..." for a signal, "1..." for a
// slot).

#include <QMetaMethod>

#include <string>

class QObject;

namespace qov {

/// The slot's method name, or empty when the receiver has no such slot. Throws
/// std::logic_error for a text that is not a SLOT() signature.
std::string optionalSlotName(QObject* receiver, const char* slot);

/// Connects the signal to the slot, directly, when the receiver has it.
bool connectOptional(QObject* sender, const char* signal, QObject* receiver, const char* slot);

/// When the receiver has the slot: calls it at once with the given arguments (the current
/// value), then connects the signal to it directly. Returns whether the call succeeded;
/// false, with nothing connected, when the slot is missing or the call fails.
bool connectOptionalAndInvoke(QObject* sender, const char* signal, QObject* receiver,
                              const char* slot, QGenericArgument a0 = QGenericArgument(),
                              QGenericArgument a1 = QGenericArgument());

/// Calls the slot directly when the receiver has it; whether the call succeeded.
bool invokeOptional(QObject* receiver, const char* slot, QGenericArgument a0 = QGenericArgument());

/// For callers none of whose optional connections succeeded.
[[noreturn]] void throwNoRequiredSlots(QObject* sender, QObject* receiver);

} // namespace qov
