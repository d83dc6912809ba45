/*
 * Swaps characters one for one, so the length stays the same and different texts can give the same
 * part: "a/b" and "a:b" both become "a_b".
 */
#include "gui/file/SanitizePathPart.h"

namespace qov::file {

namespace {

bool kept(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') ||
           u == u'-' || u == u'_' || u == u'.' || u == u' ' || u == u'{' || u == u'}';
}

} // namespace

QString sanitizePathPart(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (!kept(c)) {
            c = QLatin1Char('_');
        }
    }
    return out;
}

} // namespace qov::file
