#pragma once

// The parameter contexts as a Qt enumeration, for the user-interface layer.

#include "core/enums/types/ParameterEnums.h"
#include "gui/records/QtEnums.h"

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
    return fromQt<Context>(static_cast<std::uint32_t>(value));
}

} // namespace qov::parameter
