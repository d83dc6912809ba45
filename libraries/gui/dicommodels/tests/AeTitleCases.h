#pragma once

// AE titles that saving a server and an association must judge alike.

#include <QString>

#include <vector>

namespace qov::test {

struct AeTitleCase {
    QString title;
    /// Taken as the server's title.
    bool asServer;
    /// Taken as the device's own title, where empty means the default one.
    bool asOwn;
};

inline std::vector<AeTitleCase> aeTitleCases() {
    return {
        {QStringLiteral("STORESCP"), true, true},
        {QString(), false, true},
        {QStringLiteral("   "), false, false},
        {QString(17, QLatin1Char('X')), false, false},
        {QString::fromUtf8("\u00c4RZTE"), false, false},
        {QStringLiteral("A\\B"), false, false},
        {QStringLiteral("A\tB"), false, false},
        {QString(16, QLatin1Char('A')), true, true},
    };
}

} // namespace qov::test
