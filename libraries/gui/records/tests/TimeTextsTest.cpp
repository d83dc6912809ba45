// The last-use wording at its boundaries, and the scanner's UTC stamp.

#include "gui/records/TimeTexts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace qov {
namespace {

// Without an offset in the text the result is in local time. Text that cannot be parsed gives an
// invalid date-time, which lastUsedText reports as never used.
QDateTime at(const char* text) {
    return QDateTime::fromString(text, Qt::ISODate);
}

// With no translator loaded, translate returns the source text with %n filled in, hence the
// literal "(s)" in the expected texts. The cases sit in pairs on either side of a limit, such as
// 45 and 46 days or 344 and 345.
TEST(LastUsedText, BoundariesOfEachWording) {
    const struct {
        const char* lastUsed;
        const char* now;
        const char* text;
    } cases[] = {
        {"2026-03-10T12:00:00", "2026-03-10T12:00:59", "Last used seconds ago"},
        {"2026-03-10T12:00:00", "2026-03-10T12:01:00", "Last used 1 minute(s) ago"},
        {"2026-03-10T12:00:00", "2026-03-10T12:01:29", "Last used 1 minute(s) ago"},
        {"2026-03-10T12:00:00", "2026-03-10T12:01:30", "Last used 2 minute(s) ago"},
        {"2026-03-10T12:00:00", "2026-03-10T12:59:59", "Last used 60 minute(s) ago"},
        {"2026-03-10T12:00:00", "2026-03-10T13:00:00", "Last used 1 hour(s) ago"},
        // One calendar day apart but two hours: hours.
        {"2026-03-10T23:00:00", "2026-03-11T01:00:00", "Last used 2 hour(s) ago"},
        // One calendar day and twelve hours: days.
        {"2026-03-10T12:00:00", "2026-03-11T00:00:00", "Last used 1 day(s) ago"},
        {"2026-03-10T12:00:00", "2026-04-24T12:00:00", "Last used 45 day(s) ago"},
        {"2026-03-10T12:00:00", "2026-04-25T12:00:00", "Last used 1 month(s) ago"},
        {"2025-03-10T12:00:00", "2026-02-17T12:00:00", "Last used 11 month(s) ago"}, // 344 days
        {"2025-03-10T12:00:00", "2026-02-18T12:00:00", "Last used 1 year(s) ago"},   // 345 days
        {"2020-06-01T12:00:00", "2026-01-01T12:00:00", "Last used 6 year(s) ago"},
        // 350 days inside one calendar year: at least one year.
        {"2026-01-01T12:00:00", "2026-12-17T12:00:00", "Last used 1 year(s) ago"},
        {"2026-03-10T12:00:01", "2026-03-10T12:00:00", "Never used"},
        {"", "2026-03-10T12:00:00", "Never used"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lastUsedText(at(c.now), at(c.lastUsed)).toStdString(), c.text)
            << c.lastUsed << " seen at " << c.now;
    }
}

TEST(UtcTimestamp, ColonsBetweenAllSixFieldsInUtc) {
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QString stamp = utcTimestamp();
    // Anchoring makes the whole text match, so nothing may precede the four-digit year or follow
    // the five two-digit fields.
    ASSERT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern("\\d{4}(:\\d{2}){5}"))
                    .match(stamp)
                    .hasMatch())
        << stamp.toStdString();
    QDateTime read = QDateTime::fromString(stamp, "yyyy:MM:dd:HH:mm:ss");
    // Parsing took the digits as local time. This relabels them as UTC without shifting them;
    // otherwise the difference below would include the machine's offset from UTC.
    read.setTimeSpec(Qt::UTC);
    // The stamp drops milliseconds and the clock runs on between the two readings, so exact
    // equality cannot be expected.
    EXPECT_LE(std::llabs(read.secsTo(before)), 2);
}

} // namespace
} // namespace qov
