/*
 * Turns strings, times and levels into pieces of JSON text for the record writers. Both string
 * overloads share one scan, over UTF-16 units or Latin-1 bytes, and differ only in how they hand a
 * run to the stream. The scan stops at characters that need an escape and passes on what lies
 * between them unchanged, leaving the encoding to the stream's codec.
 */
#include "gui/logger/JsonText.h"

#include "core/enums/Names.h"
#include "core/metaqt/DateTimeText.h"

#include <QDateTime>
#include <QString>
#include <QTextStream>

namespace qov::log::json {

namespace {

struct ShortEscape {
    char code;
    char letter;
};

constexpr ShortEscape shortEscapes[] = {{'\\', '\\'}, {'"', '"'},  {'\b', 'b'}, {'\f', 'f'},
                                        {'\n', 'n'},  {'\r', 'r'}, {'\t', 't'}};

constexpr unsigned codeOf(QChar c) noexcept {
    return c.unicode();
}
// Going through unsigned char keeps the code within 0 to 255 where char is signed: byte 0xE9 gives
// 233.
constexpr unsigned codeOf(char c) noexcept {
    return static_cast<unsigned char>(c);
}

constexpr bool needsEscape(unsigned code) noexcept {
    return code < 0x20 || code == '"' || code == '\\';
}

void writeEscape(QTextStream& out, unsigned code) {
    for (const ShortEscape& e : shortEscapes) {
        if (codeOf(e.code) == code) {
            out << '\\' << e.letter;
            return;
        }
    }
    constexpr char hex[] = "0123456789ABCDEF";
    out << "\\u00" << hex[(code >> 4) & 0xF] << hex[code & 0xF];
}

/// Writes the runs that need no escape in one piece each.
template <class Unit, class WriteRun>
void writeEscaped(QTextStream& out, const Unit* data, int size, WriteRun writeRun) {
    int start = 0;
    for (int i = 0; i < size; ++i) {
        const unsigned code = codeOf(data[i]);
        if (!needsEscape(code)) {
            continue;
        }
        // For a"b the quote at index 1 first sends out the run (0, 1), then its escape; the run
        // (2, 1) follows after the loop. Adjacent escapes leave no run between them.
        if (i > start) {
            writeRun(start, i - start);
        }
        writeEscape(out, code);
        start = i + 1;
    }
    if (size > start) {
        writeRun(start, size - start);
    }
}

} // namespace

void writeString(QTextStream& out, const QString& text) {
    out << '"';
    writeEscaped(out, text.constData(), text.size(),
                 [&](int start, int length) { out << QStringRef(&text, start, length); });
    out << '"';
}

void writeString(QTextStream& out, QLatin1String text) {
    out << '"';
    writeEscaped(out, text.data(), text.size(),
                 [&](int start, int length) { out << QLatin1String(text.data() + start, length); });
    out << '"';
}

// The key goes out unescaped, so it must hold no quote, backslash or control character.
void writeField(QTextStream& out, QLatin1String key, const QString& value) {
    out << '"' << key << "\":";
    writeString(out, value);
}

void writeField(QTextStream& out, QLatin1String key, QLatin1String value) {
    out << '"' << key << "\":";
    writeString(out, value);
}

QString timestampText(const QDateTime& time) {
    return time.isValid() ? meta::dateTimeToText(time) : QStringLiteral("unknown");
}

QLatin1String levelName(Level level) noexcept {
    const auto name = enums::tryToString(level);
    return QLatin1String(name ? *name : "unknown");
}

} // namespace qov::log::json
