/*
 * Checks the settings record at three levels: equality of published pointers, the in-memory update
 * rules, and storage as a database row. The rule tests use fixed times counted in minutes from one
 * instant, so the expected orders can be worked out by hand. The row tests open a fresh SQLite
 * file per test and compare the stored column text as well as the record read back. Malformed
 * columns are written with plain SQL, past the normal writer, to pin the error messages.
 */
#include "gui/usersettings/Settings.h"
#include "gui/usersettings/SettingsRow.h"

#include "core/metaqt/Sql.h"
#include "core/testsupport/ErrorOf.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qov::user {
namespace {

const QDateTime t0(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);

// Minutes after t0, so at(10) is 10:10 UTC.
QDateTime at(int minutes) {
    return t0.addSecs(60 * minutes);
}

// Builds a new record on each call, with one entry per list and no live settings, so a test can
// change one detail and compare.
Settings sample() {
    const QDateTime used(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
    Settings s;
    s.probeUsage.push_back({"S1", used, boost::none});
    s.workflowUsage.push_back(
        {"sample", QUuid("{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}"), used, QString("C3")});
    s.needleUsage.push_back({NeedleType::dovenna12, used});
    s.recentLiveCalls.push_back({"ana", used});
    return s;
}

// Joins the recipients in list order with single spaces, so one string comparison checks both
// membership and order.
std::string recipients(const Settings& s) {
    std::string text;
    for (const RecentLiveCall& c : s.recentLiveCalls) {
        text += (text.empty() ? "" : " ") + c.recipient.toStdString();
    }
    return text;
}

TEST(UserSettingsPtr, EqualWhenSamePointerOrEqualRecords) {
    const auto a = std::make_shared<const Settings>(sample());
    // A separate object with equal content, so equality here must come from comparing records, not
    // pointers.
    const auto same = std::make_shared<const Settings>(sample());
    // The same instant written in another zone is the same last use.
    Settings shifted = sample();
    // 10:00 UTC becomes 11:00 at offset +01:00, the same instant.
    shifted.needleUsage[0].used = shifted.needleUsage[0].used.toTimeZone(QTimeZone(3600));
    Settings otherModel = sample();
    otherModel.workflowUsage[0].probeModel = boost::none;
    Settings otherOrder = sample();
    // Adds a second entry, so the two lists differ in length.
    otherOrder.probeUsage.push_back({"S2", {}, boost::none});
    Settings withLive = sample();
    withLive.liveSettings.emplace();

    using Eq = PropertyEqual<UserSettingsPtr>;
    EXPECT_TRUE(Eq::equal(a, a));
    EXPECT_TRUE(Eq::equal(a, same));
    EXPECT_TRUE(Eq::equal(nullptr, nullptr));
    EXPECT_TRUE(Eq::equal(a, std::make_shared<const Settings>(shifted)));
    EXPECT_FALSE(Eq::equal(a, nullptr));
    EXPECT_FALSE(Eq::equal(nullptr, a));
    EXPECT_FALSE(Eq::equal(a, std::make_shared<const Settings>(otherModel)));
    EXPECT_FALSE(Eq::equal(a, std::make_shared<const Settings>(otherOrder)));
    EXPECT_FALSE(Eq::equal(std::make_shared<const Settings>(), a));
    // Default live settings are not the same as none.
    EXPECT_FALSE(Eq::equal(a, std::make_shared<const Settings>(withLive)));
}

TEST(SettingsRules, RecentCallsKeepTheNewestWithinTheLimit) {
    Settings s;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        // The list size before each call serves as the minute: "a" is stored at 0 and "e" at 4.
        addRecentLiveCall(s, name, at(static_cast<int>(s.recentLiveCalls.size())));
    }
    // Refreshing a present recipient within the limit keeps the order.
    addRecentLiveCall(s, "b", at(10));
    // Five entries do not exceed the default limit, so nothing is sorted although "b" is now the
    // newest.
    EXPECT_EQ(recipients(s), "a b c d e");
    EXPECT_EQ(s.recentLiveCalls[1].dateTime, at(10));
    // A sixth one cuts the list to the five newest, newest first.
    addRecentLiveCall(s, "f", at(11));
    // The minutes are f 11, b 10, e 4, d 3, c 2 and a 0, so "a" is the one cut.
    EXPECT_EQ(recipients(s), "f b e d c");

    // The time is kept in UTC.
    Settings zoned;
    // The input reads 12:00 at offset +02:00 and is stored as 10:00 UTC.
    addRecentLiveCall(zoned, "z", at(0).toTimeZone(QTimeZone(7200)));
    EXPECT_EQ(zoned.recentLiveCalls[0].dateTime.offsetFromUtc(), 0);

    Settings unlimited;
    // A limit of 0 keeps all eight calls, in the order they were added.
    unlimited.liveSettings = LiveSettings{false, 0};
    for (int i = 0; i < 8; ++i) {
        addRecentLiveCall(unlimited, QString::number(i), at(i));
    }
    EXPECT_EQ(recipients(unlimited), "0 1 2 3 4 5 6 7");

    Settings two;
    two.liveSettings = LiveSettings{false, 2};
    for (int i = 0; i < 3; ++i) {
        addRecentLiveCall(two, QString::number(i), at(i));
    }
    // The third call brings the list to three, one over the limit; sorting puts 2 and 1 in front
    // and 0 is cut.
    EXPECT_EQ(recipients(two), "2 1");

    Settings removed = s;
    removeRecentLiveCall(removed, "absent");
    // Removing an absent recipient leaves the whole record equal to the copy's source.
    EXPECT_EQ(removed, s);
    removeRecentLiveCall(removed, "e");
    EXPECT_EQ(recipients(removed), "f b d c");
}

TEST(SettingsRules, UsageEntriesAreRefreshedOrAppended) {
    const QUuid wf("{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}");
    Settings s;
    recordProbeUse(s, "S1", at(0));
    recordProbeUse(s, "S1", at(1));
    // The second use of the same serial refreshed the entry instead of adding one.
    ASSERT_EQ(s.probeUsage.size(), 1u);
    EXPECT_EQ(s.probeUsage[0].used, at(1));
    EXPECT_FALSE(s.probeUsage[0].probeModel);

    recordNeedleUse(s, NeedleType::murela12, at(0));
    recordNeedleUse(s, NeedleType::dovenna12, at(1));
    recordNeedleUse(s, NeedleType::murela12, at(2));
    ASSERT_EQ(s.needleUsage.size(), 2u);
    // The third call finds the first entry again, which keeps its place ahead of the other type.
    EXPECT_EQ(s.needleUsage[0].used, at(2));

    // An older entry without a model is claimed by the first model; another model appends.
    s.workflowUsage.push_back({"app", wf, at(0), boost::none});
    // The row without a model takes C3 here, so L7 no longer matches it and is appended; the last
    // call finds the C3 row again and moves its time to minute 3.
    recordWorkflowUse(s, "app", wf, "C3", at(1));
    recordWorkflowUse(s, "app", wf, "L7", at(2));
    recordWorkflowUse(s, "app", wf, "C3", at(3));
    ASSERT_EQ(s.workflowUsage.size(), 2u);
    EXPECT_TRUE(s.workflowUsage[0].probeModel == QString("C3"));
    EXPECT_EQ(s.workflowUsage[0].used, at(3));
    EXPECT_TRUE(s.workflowUsage[1].probeModel == QString("L7"));

    setHipaaWarningAccepted(s, true);
    ASSERT_TRUE(s.liveSettings);
    // The flag was set on a record without live settings, so the limit comes from the defaults.
    EXPECT_EQ(s.liveSettings->maxCallHistory, 5u);
    EXPECT_TRUE(s.liveSettings->hipaaWarningAccepted);
}

/// A database with the table, for writing and reading rows.
class SettingsRow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        db = sql::openDatabase("settings-row", folder.filePath("user.sqlite3"));
        createSettingsTable(db);
    }
    void TearDown() override {
        // The order matters: Qt expects no QSqlDatabase copy to be in use when a connection is
        // removed, so the member is reset first. The name is then free for the next test.
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("settings-row");
    }

    /// The stored columns of the user's row, NULL written as "NULL".
    std::vector<std::string> columns(int id) {
        QSqlQuery query(db);
        // Column names are the field names with underscores in place of spaces, as "probe usage"
        // gives probe_usage.
        query.prepare("SELECT probe_usage, workflow_usage, needle_usage, recent_live_calls, "
                      "live_settings FROM settings WHERE id = ?");
        query.addBindValue(id);
        EXPECT_TRUE(query.exec());
        // A query stands before its first record after exec(), so next() must run before values
        // are read.
        EXPECT_TRUE(query.next());
        std::vector<std::string> values;
        for (int i = 0; i < 5; ++i) {
            // toString() on NULL gives an empty string, so NULL is tested first to keep it apart
            // from stored text.
            values.push_back(query.value(i).isNull() ? "NULL"
                                                     : query.value(i).toString().toStdString());
        }
        return values;
    }

    /// Reads a row whose one column holds the text.
    std::string readWith(const char* column, const char* text) {
        QSqlQuery query(db);
        // A column name cannot be bound as a parameter, so it is put into the SQL text. REPLACE
        // drops an earlier row 7, so the columns not named here are NULL.
        query.prepare(
            QString("INSERT OR REPLACE INTO settings (id, %1) VALUES (7, ?)").arg(column));
        query.addBindValue(QString(text));
        EXPECT_TRUE(query.exec());
        // Gives the error message, or "no error". `last` is assigned only when the read succeeds,
        // so look at it only then.
        return test::errorOf([&] { last = readSettingsRow(db, 7); });
    }

    QTemporaryDir folder;
    QSqlDatabase db;
    Settings last;
};

TEST_F(SettingsRow, ColumnsHoldCompactJsonOrNull) {
    writeSettingsRow(Settings(), db, 1);
    // Empty lists and unset live settings are stored as NULL, not as "[]" or "{}".
    EXPECT_EQ(columns(1), std::vector<std::string>(5, "NULL"));
    EXPECT_EQ(readSettingsRow(db, 1), Settings());

    Settings s;
    const QDateTime local(QDate(2019, 5, 17), QTime(14, 3, 9, 123), QTimeZone(7200));
    recordProbeUse(s, "S1", local);
    s.probeUsage.push_back({"S2", local, QString("C3")});
    recordWorkflowUse(s, "app", QUuid("{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}"), "C3", local);
    recordNeedleUse(s, NeedleType::ulvo091220, local);
    addRecentLiveCall(s, "ana", local);
    setHipaaWarningAccepted(s, true);
    writeSettingsRow(s, db, 2);
    // Keys stand in alphabetical order and an unset model is left out. Usage times keep their
    // +02:00 offset, while the call at 14:03 local time is stored as 12:03 UTC.
    EXPECT_EQ(
        columns(2),
        (std::vector<std::string>{
            R"([{"probe serial":"S1","used":"2019-05-17T14:03:09.123+02:00"},)"
            R"({"probe model":"C3","probe serial":"S2","used":"2019-05-17T14:03:09.123+02:00"}])",
            R"([{"application id":"app","probe model":"C3","used":"2019-05-17T14:03:09.123+02:00",)"
            R"("workflow id":"{6f1c7d4e-2a3b-4c5d-8e9f-0a1b2c3d4e5f}"}])",
            R"([{"needle type":"ulvo091220","used":"2019-05-17T14:03:09.123+02:00"}])",
            R"([{"dateTime":"2019-05-17T12:03:09.123Z","recipient":"ana"}])",
            R"({"hipaaWarningAccepted":true})"}));
    const Settings back = readSettingsRow(db, 2);
    EXPECT_EQ(back, s);
    // Record equality compares instants only, so the offset needs a check of its own.
    EXPECT_EQ(back.probeUsage[0].used.offsetFromUtc(), 7200);

    // Defaults are left out; a limit other than 5 is written.
    s.liveSettings = LiveSettings{};
    writeSettingsRow(s, db, 3);
    // "{}" rather than NULL, because default live settings are not the same as none.
    EXPECT_EQ(columns(3)[4], "{}");
    s.liveSettings = LiveSettings{false, 0};
    writeSettingsRow(s, db, 3);
    // 0 differs from the default 5, so it has to be written; left out, it would read back as 5.
    EXPECT_EQ(columns(3)[4], R"({"maxCallHistory":0})");
    EXPECT_EQ(readSettingsRow(db, 3), s);
}

TEST_F(SettingsRow, LiveSettingsReadWithDefaultsAndTruncation) {
    struct Case {
        const char* json;
        const char* expected; ///< "flag limit", or the error
    };
    // A null value counts as a missing one and leaves the default. Fractions are cut towards zero:
    // 7.9 gives 7, and -0.5 gives 0 instead of an overflow. 4294967295 is the largest value 32
    // unsigned bits can hold.
    const Case cases[] = {
        {"{}", "0 5"},
        {R"({"hipaaWarningAccepted":true})", "1 5"},
        {R"({"hipaaWarningAccepted":null,"maxCallHistory":null})", "0 5"},
        {R"({"maxCallHistory":7.9})", "0 7"},
        {R"({"maxCallHistory":-0.5})", "0 0"},
        {R"({"maxCallHistory":4294967295})", "0 4294967295"},
        {R"({"maxCallHistory":"5"})",
         "Node 'maxCallHistory': Value has incorrect type: expected double (2) got QString (3)"},
        {R"({"hipaaWarningAccepted":1})",
         "Node 'hipaaWarningAccepted': Value has incorrect type: expected bool (1) got double (2)"},
        {R"({"other":1})", "Unexpected node 'other'"},
        {"[]", "Expected map (using {})"},
        {"not json", "Expected map (using {})"},
    };
    for (const Case& c : cases) {
        std::string got = readWith("live_settings", c.json);
        // Only a successful read is turned into the "flag limit" form; otherwise `got` already is
        // the error to compare.
        if (got == "no error") {
            ASSERT_TRUE(last.liveSettings) << c.json;
            // to_string prints the flag as 0 or 1.
            got = std::to_string(last.liveSettings->hipaaWarningAccepted) + " " +
                  std::to_string(last.liveSettings->maxCallHistory);
        }
        EXPECT_EQ(got, c.expected) << c.json;
    }
    // Out of range: the key, then the conversion error (its number and type texts vary).
    for (const auto& [json, overflow] :
         {std::pair{R"({"maxCallHistory":-1})", "negative overflow"},
          std::pair{R"({"maxCallHistory":4294967296})", "positive overflow"}}) {
        const std::string got = readWith("live_settings", json);
        // A prefix test for the key; the text after it is searched only for the part that does not
        // vary.
        EXPECT_EQ(got.rfind("Node 'maxCallHistory': ", 0), 0u) << got;
        EXPECT_NE(got.find(std::string("bad numeric conversion: ") + overflow), std::string::npos)
            << got;
    }
}

TEST_F(SettingsRow, ElementErrorsNameTheKey) {
    struct Case {
        const char* column;
        const char* json;
        const char* error;
    };
    // The cases cover missing required keys, wrong types, unknown keys and unparsable values. An
    // error inside an element names the key, but an element that is no object at all has no key to
    // name.
    const Case cases[] = {
        {"probe_usage", R"([{"probe serial":"S"}])", "Node 'used': Missing JSON value 'used'"},
        {"probe_usage", R"([{"used":"2019-05-17T14:03:09.123Z"}])",
         "Node 'probe serial': Missing JSON value 'probe serial'"},
        {"probe_usage",
         R"([{"probe serial":"S","used":"2019-05-17T14:03:09.123Z","probe model":3}])",
         "Node 'probe model': Value has incorrect type: expected QString (3) got double (2)"},
        {"probe_usage", R"([{"probe serial":"S","used":"2019-05-17T14:03:09.123Z","x":1}])",
         "Unexpected node 'x'"},
        {"probe_usage", R"([{"probe serial":"S","used":"yesterday"}])",
         "Node 'used': Invalid date.time: yesterday"},
        {"probe_usage", "[1]",
         "Value has incorrect type: expected QJsonObject (using {}) (5) got double (2)"},
        {"probe_usage", "not json", "Expected array (using '[]')"},
        {"workflow_usage", "{}", "Expected array (using '[]')"},
        {"workflow_usage",
         R"([{"application id":"a","workflow id":"{00000000-0000-0000-0000-000000000000}",)"
         R"("used":"2019-05-17T14:03:09.123Z"}])",
         "Node 'workflow id': Invalid UUID: {00000000-0000-0000-0000-000000000000}"},
        {"recent_live_calls", R"([{"recipient":"a"}])",
         "Node 'dateTime': Missing JSON value 'dateTime'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readWith(c.column, c.json), c.error) << c.column << " " << c.json;
    }
    const std::string needle =
        readWith("needle_usage", R"([{"needle type":"bogus","used":"2019-05-17T14:03:09.123Z"}])");
    // Only the prefix is compared, since the rest of the message comes from the name table.
    EXPECT_EQ(needle.rfind("Node 'needle type': ", 0), 0u) << needle;

    // A null model is no model.
    EXPECT_EQ(
        readWith("probe_usage",
                 R"([{"probe serial":"S","used":"2019-05-17T14:03:09.123Z","probe model":null}])"),
        "no error");
    EXPECT_FALSE(last.probeUsage.at(0).probeModel);
    // No row was written for user 404, and reading it is an error rather than an empty record.
    EXPECT_EQ(
        test::errorOf([&] { readSettingsRow(db, 404); }).rfind("SQL Query returned 0 results", 0),
        0u);
}

} // namespace
} // namespace qov::user
