#pragma once

// The probe model table the user interface shows, read from the registry entries. A code
// without an entry never fails here: it reads as "?" and a generic picture.

#include <cstddef>

class QString;

namespace qov::probe {

/// The entry's "display name", else its "name"; "?" without an entry.
QString modelDisplayName(const QString& code);
/// The entry's "name"; "?" without an entry.
QString modelName(const QString& code);
/// The entry's "image"; for a code without an entry or an entry without an image, the
/// generic picture of the serial's generation ("unknown_v2.png" for a serial with "WZ",
/// else "unknown_v1.png").
QString modelImagePath(const QString& code, const QString& serial);

/// How many registry lookups the table has made: a code, found or not, is looked up once.
std::size_t modelTableReads();

} // namespace qov::probe
