/*
 * Checks the exact bytes of a JSON log record and of the version record that opens a log. Most
 * tests go through line(), which runs writeJsonLine against a Capture and returns what reached its
 * buffer. The bytes are then either compared as they stand, which pins key order, spacing and
 * escapes, or parsed back, which pins the values a reader gets. The constants utc and site fill
 * the arguments a test does not vary.
 */
#include "gui/logger/JsonLine.h"
#include "gui/logger/VersionInfo.h"

#include "core/util/Version.h"
#include "gui/logger/Device.h"
#include "gui/logger/tests/TestSupport.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTextStream>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

namespace qov::log {
namespace {

using test::parse;

/// What the writers put into a UTF-8 stream, as bytes.
class Capture {
public:
    // The codec is named because a QTextStream otherwise encodes with the locale's codec, and the
    // non-ASCII bytes expected below would depend on the machine.
    Capture() {
        buffer_.open(QIODevice::WriteOnly);
        stream_.setDevice(&buffer_);
        stream_.setCodec("UTF-8");
    }
    QTextStream& stream() { return stream_; }
    /// Only what the writer flushed counts.
    QByteArray bytes() const { return buffer_.data(); }

private:
    // Declared before the stream, so it is destroyed after it: a QTextStream flushes into its
    // device when it goes.
    QBuffer buffer_;
    QTextStream stream_;
};

// The bytes are taken while the stream still lives, so text a writer leaves unflushed is missing
// from the result and fails the test.
QByteArray line(const QDateTime& time, const Info& info, Level level, const QString& text) {
    Capture capture;
    writeJsonLine(capture.stream(), time, info, level, text);
    return capture.bytes();
}

// Month 3, minute 3 and second 7 show whether single digits are padded; the 123 shows the
// milliseconds.
const QDateTime utc(QDate(2024, 3, 10), QTime(14, 3, 7, 123), Qt::UTC);
// The leading "../" is absent from the expected output, so this site exercises the shortening of
// paths too.
const Info site{"../libraries/core/driver/socket.cpp", 42, "callSignal"};

TEST(JsonLine, WritesOneCompactObjectPerLine) {
    // Compared as bytes, since a parsed object would hide the key order, stray spaces and the
    // closing newline.
    EXPECT_EQ(line(utc, site, Level::warn, QStringLiteral("Lost 3 frames")),
              QByteArray("{\"timestamp\":\"2024-03-10T14:03:07.123Z\",\"info\":{\"file\":"
                         "\"libraries/core/driver/socket.cpp\",\"function\":\"callSignal\","
                         "\"line\":42},\"level\":\"warn\",\"message\":\"Lost 3 frames\"}\n"));
}

TEST(JsonLine, TimestampEndsWithTheOffsetFromUtc) {
    const QDate date(2024, 3, 10);
    const QTime time(14, 3, 7, 123);
    // A fixed offset of zero reads "Z" just as UTC does. -(5 * 3600 + 1800) is -19800 seconds,
    // five and a half hours west: the sign stands once, before the hours, giving "-05:30". The
    // named zone shows that the offset is worked out for zones as well, and an invalid time gives
    // a word instead of a broken date.
    const struct {
        QDateTime time;
        const char* text;
    } cases[] = {
        {QDateTime(date, time, Qt::UTC), "2024-03-10T14:03:07.123Z"},
        {QDateTime(date, time, Qt::OffsetFromUTC, 0), "2024-03-10T14:03:07.123Z"},
        {QDateTime(date, time, Qt::OffsetFromUTC, 7200), "2024-03-10T14:03:07.123+02:00"},
        {QDateTime(date, time, Qt::OffsetFromUTC, -(5 * 3600 + 1800)),
         "2024-03-10T14:03:07.123-05:30"},
        {QDateTime(date, time, QTimeZone("Asia/Kolkata")), "2024-03-10T14:03:07.123+05:30"},
        {QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC), "2024-01-02T03:04:05.006Z"},
        {QDateTime(), "unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse(line(c.time, site, Level::info, {})).value("timestamp").toString(),
                  QString::fromLatin1(c.text))
            << c.text;
    }
}

TEST(JsonLine, LevelsWithoutANameAreUnknown) {
    // The numbers are cast to Level below, which is how 8, 9 and -1 reach the writer although they
    // have no name.
    const struct {
        int level;
        const char* name;
    } cases[] = {{0, "fatal"},   {3, "info"},    {5, "realtime"}, {7, "monitor"},
                 {8, "unknown"}, {9, "unknown"}, {-1, "unknown"}};
    for (const auto& c : cases) {
        EXPECT_EQ(parse(line(utc, site, static_cast<Level>(c.level), {})).value("level"),
                  QString::fromLatin1(c.name))
            << c.level;
    }
}

TEST(JsonLine, MessagesCannotBreakTheLineOrTheObject) {
    // The raw literals hold the escapes as written: a real newline becomes backslash and n, while
    // a message that already holds those two characters gets its backslash doubled. Other control
    // characters use four upper-case hex digits, and non-ASCII text stays as plain UTF-8.
    const struct {
        QString message;
        const char* written;
    } cases[] = {
        {QStringLiteral("a\tb\nc\"d"), R"("a\tb\nc\"d")"},
        {QStringLiteral("\\n"), R"("\\n")"},
        {QStringLiteral("\r\b\f"), R"("\r\b\f")"},
        {QString(QChar(0x01)) + QChar(0x1F), R"("\u0001\u001F")"},
        {QStringLiteral("}\n{\"level\":\"fatal\""), R"("}\n{\"level\":\"fatal\"")"},
        {QString::fromUtf8("d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD"),
         "\"d\xC3\xA9j\xC3\xA0 \xE4\xB8\xAD\""},
    };
    for (const auto& c : cases) {
        const QByteArray written = line(utc, site, Level::info, c.message);
        // The one newline allowed is the terminator; a second would split the record for anyone
        // reading line by line.
        EXPECT_EQ(written.count('\n'), 1) << c.written;
        // Including the closing brace and newline pins the message as the last key.
        EXPECT_TRUE(written.contains(QByteArray("\"message\":") + c.written + "}\n"))
            << written.toStdString();
        EXPECT_EQ(parse(written).value("message").toString(), c.message) << written.toStdString();
    }
}

TEST(JsonLine, EveryCharacterOfTheFirst256SurvivesARoundTrip) {
    // The text starts with U+0000, so a writer that stopped at a zero character would lose all the
    // rest.
    QString all;
    for (int c = 0; c < 256; ++c) {
        all.append(QChar(c));
    }
    // File and function are C strings, so they carry quotes, backslashes and control characters
    // but no zero. The path holds no folder name that would shorten it, so it must come back
    // unchanged.
    const Info info{"dir\\\"\n\x01/f.cpp", 1, "fn\"\\\t"};
    const QByteArray written = line(utc, info, Level::info, all);
    ASSERT_EQ(written.count('\n'), 1);
    const QJsonObject object = parse(written);
    EXPECT_EQ(object.value("message").toString(), all);
    const QJsonObject where = object.value("info").toObject();
    EXPECT_EQ(where.value("file").toString(), QString::fromLatin1(info.file));
    EXPECT_EQ(where.value("function").toString(), QString::fromLatin1(info.function));
}

TEST(JsonLine, FileAndFunctionAreLatin1AndShortened) {
    // A path is cut to start at a known source folder, with either kind of separator; "tests" wins
    // over the later "libraries" in the second case. Without such a folder it stays whole, as does
    // the last path, which merely ends in "libraries". There the Latin-1 byte E9 comes out as the
    // UTF-8 pair C3 A9.
    const struct {
        const char* file;
        const char* written;
    } cases[] = {
        {"../libraries/core/driver/socket.cpp", "libraries/core/driver/socket.cpp"},
        {"/home/b/tests/x/libraries/a.cpp", "tests/x/libraries/a.cpp"},
        {"C:\\src\\embedded\\main.c", "embedded\\main.c"},
        {"/opt/scanner/app/main.c", "/opt/scanner/app/main.c"},
        {"caf\xE9/libraries", "caf\xC3\xA9/libraries"},
    };
    for (const auto& c : cases) {
        const QJsonObject where = parse(line(utc, Info{c.file, 7, "operator()"}, Level::debug, {}))
                                      .value("info")
                                      .toObject();
        EXPECT_EQ(where.value("file").toString(), QString::fromUtf8(c.written)) << c.file;
        EXPECT_EQ(where.value("function").toString(), "operator()");
        EXPECT_EQ(where.value("line").toInt(), 7);
    }
}

TEST(VersionInfo, OpensWithTheBuildAndThePlatform) {
    Capture capture;
    const QDateTime time(QDate(2024, 3, 10), QTime(8, 0), Qt::OffsetFromUTC, 3600);
    writeVersionInfo(capture.stream(), time);
    const QByteArray written = capture.bytes();
    ASSERT_TRUE(written.endsWith("}\n"));
    ASSERT_EQ(written.count('\n'), 1);

    // Keys in this order, at the top level.
    int at = 0;
    // Each search starts where the previous key was found, so a key out of order is not found. The
    // colon in the pattern keeps the level's value "info" from passing for a key.
    for (const char* key : {"timestamp", "info", "level", "message", "app_version", "commit_id",
                            "os_name", "os_version", "device"}) {
        const int found = written.indexOf(QByteArray("\"") + key + "\":", at);
        // A missing key gives -1, which fails even at the start, where at is 0 and the bound is
        // -1.
        ASSERT_GT(found, at - 1) << key;
        at = found;
    }
    // The comparison stops before the line number, which shifts whenever the writer's source is
    // edited.
    EXPECT_TRUE(written.startsWith("{\"timestamp\":\"2024-03-10T08:00:00.000+01:00\","
                                   "\"info\":{\"file\":\"libraries/gui/logger/VersionInfo.cpp\","
                                   "\"line\":"))
        << written.toStdString();

    const QJsonObject object = parse(written);
    EXPECT_EQ(object.size(), 9);
    // Unlike an ordinary record, this one names no function. keys() returns sorted names, so order
    // is not tested here.
    EXPECT_EQ(object.value("info").toObject().keys(), (QStringList{"file", "line"}));
    EXPECT_GT(object.value("info").toObject().value("line").toInt(), 0);
    EXPECT_EQ(object.value("level"), "info");
    EXPECT_EQ(object.value("message"), "Version info");
    EXPECT_EQ(object.value("app_version"), QString::fromLatin1(version::fullVersion()));
    EXPECT_EQ(object.value("commit_id"), QString::fromLatin1(version::commitId()));
    EXPECT_EQ(object.value("os_name"), QSysInfo::productType());
    EXPECT_EQ(object.value("os_version"), QSysInfo::productVersion());
    EXPECT_EQ(object.value("device"), deviceName());
}

// The names differ between machines and may be empty, so only the frame around them is checked.
TEST(VersionInfo, DeviceNameIsManufacturerModelAndSerial) {
    const QString name = deviceName();
    EXPECT_TRUE(name.endsWith(')')) << name.toStdString();
    EXPECT_GE(name.count(' '), 2) << name.toStdString();
    EXPECT_TRUE(name.contains(QLatin1String(" ("))) << name.toStdString();
}

} // namespace
} // namespace qov::log
