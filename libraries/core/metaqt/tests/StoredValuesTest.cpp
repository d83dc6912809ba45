/*
 * Checks the conversions between C++ values and their stored forms, which are SQL column values
 * and JSON. A table of single conversions comes first, each reduced to a string so that results
 * and errors are compared alike. Whole records follow: Folder is read strictly, written in full
 * and read back, and Policy, which nests Folder, covers the compact style. Both directions rely on
 * the qovFields descriptions.
 */
#include "core/metaqt/JsonRecord.h"
#include "core/metaqt/SqlValues.h"
#include "core/testsupport/ErrorOf.h"
#include "core/units/Quantity.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

namespace qov {
namespace {

using test::errorOf;

struct Tag {
    std::int32_t id = 0;
};
inline auto qovFields(const Tag*) {
    using namespace meta;
    // Because id is required, an empty object inside a list of tags is an error and not a default
    // Tag.
    return fields(field("id", &Tag::id).required());
}

struct Folder {
    QString name;
    std::vector<Tag> tags;
    boost::optional<QString> note;
    std::int32_t depth = 0;
};
inline auto qovFields(const Folder*) {
    using namespace meta;
    // The unit makes depth travel as text such as "7 mm". Reading converts other lengths, so "2
    // cm" gives 20, and a bare number is refused.
    return fields(field("name", &Folder::name).required(), field("tags", &Folder::tags),
                  field("note", &Folder::note), field("depth", &Folder::depth).unit(UnitType::mm));
}

struct Policy {
    bool linked = false;
    // The only flag here whose default is true, so a compact record must still write it when it is
    // false.
    bool upload = true;
    std::int32_t count = 0;
    boost::optional<QString> note;
    std::vector<Folder> folders;
};
inline auto qovFields(const Policy*) {
    using namespace meta;
    return fields(field("linked", &Policy::linked).required(), field("upload", &Policy::upload),
                  field("count", &Policy::count), field("note", &Policy::note),
                  field("folders", &Policy::folders));
}

Folder folderFrom(const char* json) {
    // Reading is strict by default. Text that is not a JSON object arrives here as an empty one
    // and fails on the missing name.
    return json::readRecord<Folder>(QJsonDocument::fromJson(json).object());
}

// Each case is one conversion and the text it must give: a value or the error.
TEST(StoredValues, conversionsAndTheirTexts) {
    const auto sqlInt = [](QVariant v) {
        // Starts at -1 so that a result of 0 shows that the read stored something.
        std::int32_t field = -1;
        sql::read(v, field);
        return std::to_string(field);
    };
    const auto jsonInt = [](QJsonValue v) {
        std::int32_t field = 0;
        json::read(v, field);
        return std::to_string(field);
    };
    const auto jsonString = [](QJsonValue v) {
        QString field;
        json::read(v, field);
        return field.toStdString();
    };
    const auto list = [](QVariant v) {
        // The old entry must be gone after the read: a null column has to give a size of 0, not 1.
        std::vector<QString> field{QStringLiteral("stale")};
        sql::readAny(v, field);
        return std::to_string(field.size());
    };
    const auto uuid = [](QJsonValue v) {
        QUuid field;
        json::read(v, field);
        return field.toString().toStdString();
    };
    const auto quantity = [](QJsonValue v) {
        Quantity field;
        json::read(v, field);
        // Written back as text so that the unit is compared too: "3 mm" keeps it and 2.5 has none.
        return sql::numberText(field).toStdString();
    };
    // The integer cases sit at the edge of int32: 2147483648 is one above the maximum and
    // -2147483649 one below the minimum. Fractions are cut toward zero, so -7.9 gives -7. A byte
    // array written to JSON ends at its first zero byte, which turns five bytes into "ab".
    const std::vector<std::pair<std::function<std::string()>, std::string>> cases = {
        {[&] {
             QString field;
             // A number is not quietly turned into text, and the error names the type that was
             // found.
             sql::read(QVariant(qlonglong(4)), field);
             return field.toStdString();
         },
         "Value is not a QString, but a qlonglong"},
        {[&] { return sqlInt(QStringLiteral("12")); }, "12"},
        {[&] { return sqlInt(QStringLiteral("abc")); }, "0"},
        {[&] { return sqlInt(QVariant(qlonglong(-5))); }, "-5"},
        {[&] { return sqlInt(QVariant::fromValue(QUuid())); },
         "Invalid numerical value: {00000000-0000-0000-0000-000000000000}"},
        {[&] {
             // Lists share one text column as a JSON array. The next case shows that an empty list
             // is bound as null instead.
             return sql::bindAny(std::vector<QString>{"a", "b"}).toByteArray().toStdString();
         },
         "[\"a\",\"b\"]"},
        {[&] { return std::string(sql::bindAny(std::vector<QString>{}).isNull() ? "null" : "?"); },
         "null"},
        {[&] { return list(QVariant()); }, "0"},
        {[&] { return list(QByteArray("{}")); }, "Expected array (using '[]')"},
        {[&] { return list(QByteArray("not json")); }, "Expected array (using '[]')"},
        {[&] {
             boost::optional<Tag> field;
             sql::readAny(QVariant(QByteArray("[1]")), field);
             // Reached only if the array were accepted as a Tag, and then the text would not match
             // the expected error.
             return std::string("read");
         },
         "Expected map (using {})"},
        {[&] { return jsonString(3); },
         "Value has incorrect type: expected QString (3) got double (2)"},
        {[&] { return quantity(2.5); }, "2.5"},
        {[&] { return quantity(true); }, "Value has incorrect type: bool (1)"},
        {[&] { return quantity(QStringLiteral("3 mm")); }, "3 mm"},
        {[&] { return quantity(QStringLiteral("three")); },
         "Could not parse constant value: 'three'"},
        {[&] { return uuid(QStringLiteral("{00000000-0000-0000-0000-000000000000}")); },
         "Invalid UUID: {00000000-0000-0000-0000-000000000000}"},
        {[&] { return uuid(QStringLiteral("12345678-1234-1234-1234-123456789abc")); },
         "{12345678-1234-1234-1234-123456789abc}"},
        {[&] { return jsonInt(2147483648.0); },
         "Failed to convert 2.14748e+09 to int32: bad numeric conversion: positive overflow"},
        {[&] { return jsonInt(-2147483649.0); },
         "Failed to convert -2.14748e+09 to int32: bad numeric conversion: negative overflow"},
        {[&] { return jsonInt(-7.9); }, "-7"},
        {[&] { return jsonInt(QStringLiteral("7")); },
         "Value has incorrect type: expected double (2) got QString (3)"},
        {[&] {
             return json::write(QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC))
                 .toString()
                 .toStdString();
         },
         "2024-03-05T14:30:00.000Z"},
        {[&] {
             // The offset is given in seconds: 2 * 3600 = 7200 is written as +02:00, not converted
             // to UTC.
             return json::write(QDateTime(QDate(2024, 3, 5), QTime(14, 30), QTimeZone(2 * 3600)))
                 .toString()
                 .toStdString();
         },
         "2024-03-05T14:30:00.000+02:00"},
        {[&] {
             // -1800 seconds is half an hour. The hours are zero, so the minus sign has to be
             // written separately from them.
             return json::write(QDateTime(QDate(2024, 3, 5), QTime(14, 30), QTimeZone(-1800)))
                 .toString()
                 .toStdString();
         },
         "2024-03-05T14:30:00.000-00:30"},
        {[&] { return json::write(QDateTime()).toString().toStdString(); },
         "Attempt to converted invalid datetime to string"},
        {[&] { return json::write(QByteArray("ab\0cd", 5)).toString().toStdString(); }, "ab"},
        {[&] { return sql::numberText(0.1, UnitType::mm).toStdString(); },
         "0.10000000000000001 mm"},
        {[&] { return sql::numberText(std::int64_t{-3}, UnitType::ms).toStdString(); }, "-3 ms"},
        {[&] { return std::to_string(sql::parseNumber<double>("2 cm", UnitType::mm)); },
         "20.000000"},
        {[&] { return std::to_string(sql::parseNumber<std::int64_t>("42", boost::none)); }, "42"},
        {[&] { return std::to_string(sql::parseNumber<std::int64_t>("4.5", boost::none)); },
         "Could not parse constant value: '4.5'"},
        {[&] { return std::to_string(sql::parseNumber<std::uint64_t>("-1", boost::none)); },
         "Failed to convert -1 to uint64: bad numeric conversion: negative overflow"},
        {[&] { return std::to_string(sql::parseNumber<std::int64_t>("2 cm", UnitType::mm)); },
         "20"},
        {[&] {
             std::int32_t field = 0;
             // With a unit, an integer column is read from text and converted: 3 cm becomes 30 mm.
             sql::read(QVariant(QStringLiteral("3 cm")), field, UnitType::mm);
             return std::to_string(field);
         },
         "30"},
        {[&] {
             std::int32_t field = 0;
             // A bare 3 says nothing about its unit, so it is refused here although the read
             // without a unit accepts numbers.
             sql::read(QVariant(qlonglong(3)), field, UnitType::mm);
             return std::to_string(field);
         },
         "Value is not a QString, but a qlonglong"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::string got;
        // A returned text and a thrown message end up in the same variable, so one comparison
        // serves both kinds of case.
        try {
            got = cases[i].first();
        } catch (const std::exception& e) {
            got = e.what();
        }
        // The cases have no names, so the index counted from 0 tells which one failed.
        EXPECT_EQ(got, cases[i].second) << "case " << i;
    }
}

TEST(StoredValues, recordsReadStrictlyWithKeyPrefixes) {
    const Folder folder = folderFrom(R"({"name":"a","tags":[{"id":12},{"id":40}],"depth":"2 cm"})");
    EXPECT_EQ(folder.name, "a");
    ASSERT_EQ(folder.tags.size(), 2u);
    EXPECT_EQ(folder.tags[1].id, 40);
    EXPECT_FALSE(folder.note);
    EXPECT_EQ(folder.depth, 20);

    // The whole error must match. The path names the keys but gives no position in a list, and a
    // null for a required field counts as missing. With two unknown keys 'aaa' is reported
    // although 'zzz' comes first in the text, because QJsonObject keeps its keys sorted.
    const std::vector<std::pair<const char*, std::string>> failures = {
        {R"({"tags":[]})", "Node 'name': Missing JSON value 'name'"},
        {R"({"name":null})", "Node 'name': Missing JSON value 'name'"},
        {R"({"name":"a","tags":[{}]})", "Node 'tags': Node 'id': Missing JSON value 'id'"},
        {R"({"name":"a","tags":[{"id":1,"x":2}]})", "Node 'tags': Unexpected node 'x'"},
        {R"({"name":"a","tags":{"id":1}})",
         "Node 'tags': Value has incorrect type: expected QJsonArray (using '[]') (4) got "
         "QJsonObject (using {}) (5)"},
        {R"({"name":"a","zzz":1,"aaa":2})", "Unexpected node 'aaa'"},
        {R"({"name":"a","depth":3})",
         "Node 'depth': Value has incorrect type: expected QString (3) got double (2)"},
    };
    for (const auto& failure : failures) {
        const char* text = failure.first;
        EXPECT_EQ(errorOf([&] { folderFrom(text); }), failure.second) << text;
    }
    // Not strict: other keys are ignored.
    Folder loose;
    // The last argument turns the check for unknown keys off.
    json::readRecord(QJsonDocument::fromJson(R"({"name":"b","extra":1})").object(), loose, false);
    EXPECT_EQ(loose.name, "b");
}

TEST(StoredValues, recordsWriteEveryFieldAndReadBack) {
    Folder folder;
    folder.name = QStringLiteral("n");
    folder.tags = {{12}, {40}};
    folder.depth = 7;
    const QJsonObject object = json::writeRecord(folder);
    // The keys come out in alphabetical order, not field order, as QJsonObject sorts them. The
    // absent note is written as null in this style.
    EXPECT_EQ(QJsonDocument(object).toJson(QJsonDocument::Compact),
              R"({"depth":"7 mm","name":"n","note":null,"tags":[{"id":12},{"id":40}]})");
    // This read is strict and must accept the null note that was just written.
    const Folder back = json::readRecord<Folder>(object);
    EXPECT_EQ(back.tags.size(), 2u);
    EXPECT_EQ(back.depth, 7);
    // The SQL column holds the same array text as the JSON record.
    EXPECT_EQ(sql::bindAny(folder.tags).toByteArray(), R"([{"id":12},{"id":40}])");
}

TEST(StoredValues, compactStyleLeavesOutOnlyWhatAReadRestores) {
    const auto compact = [](const Policy& policy) {
        return QJsonDocument(json::writeRecord(policy, json::WriteStyle::compact))
            .toJson(QJsonDocument::Compact)
            .toStdString();
    };
    Policy policy;
    // Dropped are upload at its default of true, the absent note and the empty folders. The
    // required linked stays, and so does count although it is 0.
    EXPECT_EQ(compact(policy), R"({"count":0,"linked":false})");
    policy.upload = false;
    // The optional is set but holds an empty string. That differs from no note, so it must be
    // written as "".
    policy.note = QString();
    Folder folder;
    folder.name = QStringLiteral("f");
    policy.folders = {folder};
    // The style reaches nested records too: the folder loses its empty tags and absent note but
    // keeps its depth.
    EXPECT_EQ(compact(policy),
              R"({"count":0,"folders":[{"depth":"0 mm","name":"f"}],"linked":false,"note":"",)"
              R"("upload":false})");
    const Policy back =
        json::readRecord<Policy>(json::writeRecord(policy, json::WriteStyle::compact));
    // Had upload been left out, the read would have restored true.
    EXPECT_FALSE(back.upload);
    // Tests both that the note is present and that it is empty, so an absent note would fail here.
    EXPECT_TRUE(back.note && back.note->isEmpty());
    ASSERT_EQ(back.folders.size(), 1u);
    EXPECT_EQ(back.folders[0].name, "f");
}

} // namespace
} // namespace qov
