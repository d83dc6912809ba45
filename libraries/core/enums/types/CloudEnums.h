#pragma once

#include "core/enums/Declare.h"

namespace qov::cloud {

// clang-format off

/// The kind of error of a cloud call. The first name's spelling is what cached records and
/// log readers hold.
QOV_ENUM(ErrorType,
    ((exceptionOcurred, "Exception ocurred"))
    ((accessDenied, "Access denied"))
    ((notFound, "Not found"))
    ((invalidToken, "Invalid token"))
    ((operationTimedOut, "Operation timed out"))
    ((hostNotReachable, "Host not reachable"))
    ((loggedWithError, "Logged with error"))
    ((serverError, "Server error")))

/// The kind of a cloud reviewer.
QOV_ENUM(ReviewerType,
    ((group, "group"))
    ((user, "user")))

// clang-format on

} // namespace qov::cloud
