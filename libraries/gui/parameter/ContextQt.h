#pragma once

// The parameter contexts as a Qt enumeration, for the user-interface layer.

#include "core/enums/types/Parameter.h"

#include <QObject>

namespace qov::parameter {

class ContextQt {
    Q_GADGET
public:
    enum Enum { Main = 0, Listen = 1, Reviewvideo = 2 };
    Q_ENUM(Enum)
};

/// Keeps 0 to 2; any other number becomes -1, which is no context.
inline Context toContext(int value) noexcept {
    return value >= 0 && value <= 2 ? static_cast<Context>(value) : static_cast<Context>(-1);
}

} // namespace qov::parameter
