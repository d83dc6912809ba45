/*
 * Checks how Qt's date, time, UUID, text, byte array and JSON values are written as YAML scalars
 * and read back. The read and write helpers call the codec directly on one node, without a record
 * around it, and errorOf gives the message of a refused value for comparison. The date and time
 * formatting is also tested on its own.
 */
#include "core/metaqt/DateTimeText.h"
#include "core/metaqt/QtCodec.h"
#include "core/testsupport/ErrorOf.h"

#include <QJsonArray>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

namespace qov::meta {
namespace {

using qov::test::errorOf;

// Building the node from a string makes a scalar without parsing it as YAML, so "[1,2]" and "{a}"
// reach the decoder as plain text instead of a sequence or map.
template <class T>
T read(const std::string& text) {
    T value{};
    decodeValue(value, YAML::Node(text), boost::none, static_cast<Walker<T>*>(nullptr));
    return value;
}

template <class T>
std::string write(const T& value) {
    YAML::Node node;
    encodeValue(node, value, boost::none, nullptr);
    return node.Scalar();
}

TEST(DateTimeText, offsetSuffix) {
    const QDate date(2020, 1, 2);
    const QTime time(14, 3, 7, 123);
    EXPECT_EQ(dateTimeToText(QDateTime(date, time, Qt::OffsetFromUTC, 7200)),
              "2020-01-02T14:03:07.123+02:00");
    EXPECT_EQ(dateTimeToText(QDateTime(date, QTime(12, 3, 7, 123), Qt::UTC)),
              "2020-01-02T12:03:07.123Z");
    // The offset is -19800 seconds, that is 5 hours 30 minutes behind UTC.
    EXPECT_EQ(dateTimeToText(QDateTime(date, time, Qt::OffsetFromUTC, -(5 * 3600 + 1800))),
              "2020-01-02T14:03:07.123-05:30");
    // The whole hours of -1800 seconds are 0, so the minus sign has to come from the full offset,
    // not from the hour part.
    EXPECT_EQ(dateTimeToText(QDateTime(date, time, Qt::OffsetFromUTC, -1800)),
              "2020-01-02T14:03:07.123-00:30");
    // A zero offset is written as "Z", the same as UTC, and not as "+00:00".
    EXPECT_EQ(dateTimeToText(QDateTime(date, time, Qt::OffsetFromUTC, 0)),
              "2020-01-02T14:03:07.123Z");
    EXPECT_EQ(timeToText(time), "14:03:07.123");
    EXPECT_EQ(errorOf([] { dateTimeToText(QDateTime()); }),
              "Attempt to converted invalid datetime to string");
    EXPECT_EQ(errorOf([] { timeToText(QTime()); }),
              "Attempt to converted invalid datetime to string");
}

TEST(QtScalars, readAndWriteBack) {
    const QDateTime moment(QDate(2020, 1, 2), QTime(14, 3, 7, 123), Qt::OffsetFromUTC, 7200);
    EXPECT_EQ(read<QDateTime>(write(moment)), moment);
    // QDateTime equality compares the moment only, so 12:03:07.123Z would pass the check above;
    // the offset needs its own.
    EXPECT_EQ(read<QDateTime>(write(moment)).offsetFromUtc(), 7200);
    EXPECT_EQ(read<QDate>("2021-12-31"), QDate(2021, 12, 31));
    EXPECT_EQ(write(QDate(2021, 12, 31)), "2021-12-31");
    EXPECT_EQ(read<QTime>("08:09:10.011"), QTime(8, 9, 10, 11));
    EXPECT_EQ(write(QTime(8, 9, 10, 11)), "08:09:10.011");

    const QUuid id("{67c8770b-44f1-410a-ab9a-f9b5446f13ee}");
    EXPECT_EQ(write(id), "{67c8770b-44f1-410a-ab9a-f9b5446f13ee}");
    // Reading accepts upper case and missing braces, while writing gives lower case with braces.
    EXPECT_EQ(read<QUuid>("67C8770B-44F1-410A-AB9A-F9B5446F13EE"), id);

    EXPECT_EQ(read<QString>("µm ok"), QString::fromUtf8("µm ok"));
    EXPECT_EQ(write(QString::fromUtf8("µm")), "µm");
    EXPECT_EQ(read<QByteArray>("{a}"), QByteArray("{a}"));

    const QJsonValue array = read<QJsonValue>("[1,2]");
    EXPECT_TRUE(array.isArray());
    EXPECT_EQ(write(array), "[1,2]");
    // JSON is written compact, so the blanks of the input are gone.
    EXPECT_EQ(write(read<QJsonValue>(R"({"a": {"b": [true]}})")), R"({"a":{"b":[true]}})");
}

TEST(QtScalars, refusedValues) {
    EXPECT_EQ(errorOf([] { read<QDate>(""); }), "Invalid date: ");
    EXPECT_EQ(errorOf([] { read<QTime>("25:00:00"); }), "Invalid time: 25:00:00");
    EXPECT_EQ(errorOf([] { read<QDateTime>("yesterday"); }), "Invalid date.time: yesterday");
    // The null UUID is well-formed text but is refused just like text that cannot be parsed.
    EXPECT_EQ(errorOf([] { read<QUuid>("{00000000-0000-0000-0000-000000000000}"); }),
              "Invalid UUID: {00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(errorOf([] { read<QUuid>("{not-a-uuid}"); }), "Invalid UUID: {not-a-uuid}");
    // rfind with position 0 tests for a prefix: the rest of the message is left open. A bare
    // number is refused, as only an object or array is accepted.
    EXPECT_EQ(errorOf([] { read<QJsonValue>("42"); }).rfind("Failed to parse '42' as JSON: ", 0),
              0u);
    EXPECT_EQ(errorOf([] { write(QJsonValue(42)); }), "JSON is neither object nor array");
    EXPECT_EQ(errorOf([] { write(QDateTime()); }),
              "Attempt to converted invalid datetime to string");
}

} // namespace
} // namespace qov::meta
