#pragma once

// The one source of today's date for the data-entry forms, replaceable so that tests can
// pin the day.

#include <QDate>

#include <functional>

namespace qov::workflow {

using DateSource = std::function<QDate()>;

/// Today's date from the current source (the local clock unless replaced).
QDate today();
/// Replaces the source; an empty function restores the local clock.
void setDateSource(DateSource source);

} // namespace qov::workflow
