#pragma once

#include <QMetaMethod>

class QObject;

namespace qov {

/// A signal of one object, as the meta-object system knows it. Either part may be empty.
struct SignalRef {
    QObject* object = nullptr;
    QMetaMethod signal;
};

} // namespace qov
