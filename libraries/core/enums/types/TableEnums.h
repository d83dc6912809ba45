#pragma once

#include "core/enums/Declare.h"

namespace qov::table {

// clang-format off

/// The kinds of hardware table built from a script and written to the scanner.
QOV_ENUM(TableType,
    ((apod, "apod"))
    ((element, "element"))
    ((proc, "proc"))
    ((sequence, "sequence"))
    ((tgc, "tgc"))
    ((dtgc, "dtgc"))
    ((sasb, "sasb"))
    ((wf, "wf"))
    ((jpeg, "jpeg")))

// clang-format on

} // namespace qov::table
