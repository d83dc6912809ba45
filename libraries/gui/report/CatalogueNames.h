#pragma once

// Display names of the codes a session stores: its application's title and its probe
// model's name, from the embedded catalogue and probe registry.

#include <QString>

namespace qov::exam {
struct Session;
} // namespace qov::exam

namespace qov::report {

/// The title of the session's application; throws "Cannot find name for unrecognized
/// application '<id>'" for an id the catalogue lacks (ids compare exactly).
QString applicationName(const exam::Session& session);

/// The model text of the session's probe model; throws "Cannot find name for unrecognized
/// probe model '<code>'" for a code the registry lacks.
QString probeModelName(const exam::Session& session);

} // namespace qov::report
