#pragma once

#include "core/enums/types/ProcessEnums.h"

#include <QFlags>

namespace qov::process {

/// The items shown on the live imaging screen.
using OnScreenDisplays = QFlags<OnScreenDisplay>;

} // namespace qov::process

Q_DECLARE_OPERATORS_FOR_FLAGS(qov::process::OnScreenDisplays)
