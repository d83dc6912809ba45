#include "gui/dicommodels/AeTitle.h"

#include <algorithm>

namespace qov::dicom {

// An AE title travels in the default repertoire: a non-ASCII character would make its
// bytes longer than it looks or be cut by the toolkit, and a backslash separates values.
bool validTitle(const QString& title) {
    const bool plain = std::all_of(title.begin(), title.end(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7F && c != QLatin1Char('\\');
    });
    return plain && !title.trimmed().isEmpty() && title.size() <= maxTitleLength;
}

} // namespace qov::dicom
