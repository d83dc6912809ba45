/*
 * Pins down how the cloud records are read from JSON, written back and kept in stored form. The
 * small helpers turn literals into JSON values and objects into compact text, so that expectations
 * can be exact strings. The cases cover defaults and omitted keys, number conversion, error texts
 * with their path, strict and lenient reading, and null against empty lists. Further cases check
 * the content comparison of the shared pointers and the default cloud address.
 */
#include "core/testsupport/ErrorOf.h"
#include "gui/cloud/records/AnnotationBundle.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/Protocol.h"
#include "gui/cloud/records/Reviewer.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/cloud/records/UserPicture.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qov::cloud {
namespace {

QJsonObject object(const char* text) {
    // Malformed text gives a null document; the check then reports it and the test goes on with an
    // empty object. ASSERT macros cannot be used here because the function returns a value.
    const auto document = QJsonDocument::fromJson(text);
    EXPECT_TRUE(document.isObject()) << text;
    return document.object();
}

QJsonArray array(const char* text) {
    const auto document = QJsonDocument::fromJson(text);
    EXPECT_TRUE(document.isArray()) << text;
    return document.array();
}

std::string compact(const QJsonObject& value) {
    // QJsonObject keeps its keys sorted, so expected texts list them alphabetically, whatever the
    // order of the record's fields.
    return QJsonDocument(value).toJson(QJsonDocument::Compact).toStdString();
}

TEST(CachedRecords, bareUserWritesBackExactlyItsKeys) {
    const auto user = fromJson<UserInfo>(object(R"({"email":"a@b.c","id":7})"));
    EXPECT_EQ(user.id, 7);
    EXPECT_FALSE(user.first_name || user.last_name || user.is_staff || user.blob ||
                 user.specialty || user.image);
    EXPECT_TRUE(user.institutionroles.empty());
    // Unset optionals and empty lists leave no key behind, neither null nor [].
    EXPECT_EQ(compact(toJson(user)), R"({"email":"a@b.c","id":7})");
}

TEST(CachedRecords, fullUserSurvivesTheStoredFormUnderStrictReading) {
    UserInfo user;
    user.id = 42;
    user.email = "x@y.z";
    user.first_name = QString(); // set and empty: written as ""
    // Set to false rather than left unset, so the key must appear in the output.
    user.is_staff = false;
    InstitutionInfo plain;
    InstitutionInfo changed;
    changed.id = 3;
    changed.has_live = true;
    changed.can_upload_exam = false;
    changed.allow_local_export = false;
    changed.allow_operator_id = true;
    changed.allow_custom_reviewer = true;
    changed.mandatory_fields = {"patient id"};
    changed.purge_interval_sec = -5;
    // One institution stays at its defaults and the other departs from them, which shows both what
    // is omitted and what is written.
    user.institutionroles = {plain, changed};
    user.features = {{"live", {"a", "b"}, {}, QString("c")}, {"empty", {}, {}, boost::none}};

    const QByteArray stored = toStored(std::make_shared<const UserInfo>(user));
    // The whole record must survive, including the empty first name and the negative interval.
    EXPECT_EQ(fromStored<UserInfo>(stored), user);
    const QJsonObject written = QJsonDocument::fromJson(stored).object();
    EXPECT_EQ(written.value("first_name"), QJsonValue(""));
    EXPECT_EQ(written.value("is_staff"), QJsonValue(false));
    const QJsonArray roles = written.value("institutionroles").toArray();
    ASSERT_EQ(roles.size(), 2);
    EXPECT_EQ(compact(roles[0].toObject()), "{}"); // every flag at its default, no id
    // The flags appear because each differs from its default; the unset texts and the empty
    // attributes do not.
    EXPECT_EQ(compact(roles[1].toObject()),
              R"({"allow_custom_reviewer":true,"allow_local_export":false,)"
              R"("allow_operator_id":true,"can_upload_exam":false,"has_live":true,"id":3,)"
              R"("mandatory_fields":["patient id"],"purge_interval_sec":-5})");
    EXPECT_EQ(compact(written.value("features").toArray()[1].toObject()),
              R"({"category":"empty"})");
    // No user is stored as no bytes, not as "{}" or "null".
    EXPECT_EQ(toStored(UserPtr()), QByteArray());
}

TEST(CachedRecords, absentAndNullKeysReadAsDefaults) {
    // A null value for a field that is not required counts as a missing key: can_upload_exam stays
    // true instead of turning false.
    const auto institution = fromJson<InstitutionInfo>(
        object(R"({"has_live":null,"can_upload_exam":null,"attributes":null,"name":null})"));
    EXPECT_EQ(institution, InstitutionInfo{});
    EXPECT_FALSE(institution.has_live);
    EXPECT_TRUE(institution.can_upload_exam);
    EXPECT_TRUE(institution.allow_local_export);
    EXPECT_FALSE(institution.allow_operator_id || institution.allow_custom_reviewer);
    // An explicit false must win over the default of true.
    EXPECT_FALSE(fromJson<InstitutionInfo>(object(R"({"can_upload_exam":false})")).can_upload_exam);

    const auto category =
        fromJson<AnnotationBundleCategory>(object(R"({"title":"t","linked":false})"));
    // A false "linked" is written, unlike an institution's flag at its default, since this key is
    // required on reading.
    EXPECT_EQ(compact(toJson(category)), R"({"linked":false,"title":"t"})");
}

TEST(CachedRecords, integersTruncateTowardZero) {
    // The fraction is dropped, not rounded or floored: 41.9 gives 41 and -41.9 gives -41, where
    // flooring would give -42. The value 2147483647 is the largest that 32 bits hold and must
    // still be accepted.
    const auto reviewers =
        listFromJson<Reviewer>(array(R"([{"id":41.9,"name":"a","institution":-41.9,"type":"user"},
                  {"id":0,"name":"b","institution":2147483647,"type":"group"}])"));
    ASSERT_EQ(reviewers.size(), 2u);
    EXPECT_EQ(reviewers[0].id, 41);
    EXPECT_EQ(reviewers[0].institution, -41);
    EXPECT_EQ(reviewers[0].type, ReviewerType::user);
    EXPECT_EQ(reviewers[1].type, ReviewerType::group);
    EXPECT_EQ(reviewers[1].institution, 2147483647);
}

// One failing read: a label for the test output, the call that must throw, and the exact error
// text.
struct Failure {
    const char* name;
    std::function<void()> read;
    std::string message;
};

TEST(CachedRecords, failuresNameTheirPath) {
    // The numbers in parentheses are the QJsonValue::Type values: 2 is Double, 3 is String and 5
    // is Object.
    const std::string doubleType = "Value has incorrect type: expected double (2) got QString (3)";
    // Each field on the way to the failure adds a "Node '...': " prefix, outermost first; list
    // positions are not named. Known fields are read before unknown keys are looked for, so
    // {"a":1,"email":"e"} complains about the missing id and not about 'a'.
    const Failure cases[] = {
        {"missing nested key",
         [] {
             listFromJson<ProbeInfo>(
                 array(R"([{"id":1,"name":"p","institution":2,"device":{"id":3,"model":"m"}}])"));
         },
         "Node 'device': Node 'serial': Missing JSON value 'serial'"},
        {"null required key", [] { fromJson<UserInfo>(object(R"({"id":null,"email":"e"})")); },
         "Node 'id': Missing JSON value 'id'"},
        {"unknown key in the user",
         [] { fromJson<UserInfo>(object(R"({"id":1,"email":"e","zz":1})")); },
         "Unexpected node 'zz'"},
        {"unknown key in an institution",
         [] { fromStored<UserInfo>(R"({"id":1,"email":"e","institutionroles":[{"Name":"x"}]})"); },
         "Node 'institutionroles': Unexpected node 'Name'"},
        {"field failure before unknown key",
         [] { fromJson<UserInfo>(object(R"({"a":1,"email":"e"})")); },
         "Node 'id': Missing JSON value 'id'"},
        {"numeric port",
         [] {
             // The port is text in this record, so the number 104 is refused where "104" would be
             // read.
             fromJson<DicomServer>(object(R"({"id":1,"institution":2,"ip_address":"h","port":104,
                 "application_entity":"AE","server_type":"storage"})"));
         },
         "Node 'port': Value has incorrect type: expected QString (3) got double (2)"},
        {"integer as text",
         [] { fromJson<Protocol>(object(R"({"institution":"1","exam_type":"e","prefix":"p"})")); },
         "Node 'institution': " + doubleType},
        {"text list element",
         [] {
             // The second label is at fault, yet the message names just the list.
             fromJson<Protocol>(
                 object(R"({"institution":1,"exam_type":"e","prefix":"p","labels":["a",2]})"));
         },
         "Node 'labels': Value has incorrect type: expected QString (3) got double (2)"},
        {"reviewer kind in another case",
         [] { fromJson<Reviewer>(object(R"({"id":1,"name":"n","institution":1,"type":"User"})")); },
         "Node 'type': Unrecognized ReviewerType: 'User'; valid values are: 'user', 'group'"},
        {"category without linked",
         [] {
             listFromJson<AnnotationBundle>(
                 array(R"([{"institution":1,"exam_type":"e","categories":[{"title":"t"}]}])"));
         },
         "Node 'categories': Node 'linked': Missing JSON value 'linked'"},
        {"list element not an object", [] { listFromJson<Protocol>(array("[3]")); },
         "Value has incorrect type: expected QJsonObject (using {}) (5) got double (2)"},
        {"empty stored user", [] { fromStored<UserInfo>(QByteArray()); },
         "Node 'id': Missing JSON value 'id'"},
    };
    // The last case differs from lists: empty bytes read as an object without keys, so a user
    // fails on its first required field, while a list would come back empty.
    for (const auto& c : cases) {
        EXPECT_EQ(test::errorOf(c.read), c.message) << c.name;
    }
    // Out of the 32-bit range: the text is the converter's, only the failure is fixed.
    for (const char* id : {"2147483648", "-2147483649", "1e300"}) {
        // The first two values lie just outside the range, by one above 2147483647 and by one
        // below -2147483648.
        const std::string text = std::string(R"({"email":"e","id":)") + id + "}";
        const std::string error = test::errorOf([&] { fromJson<UserInfo>(object(text.c_str())); });
        // Searching backwards from position 0 can match only at the start, which makes this a
        // prefix test.
        EXPECT_EQ(error.rfind("Node 'id': ", 0), 0u) << id << ": " << error;
    }
}

TEST(CachedRecords, lenientReadingIgnoresUnknownKeysAtEveryDepth) {
    // The false argument turns off the check for unknown keys; "x" tests it in the user and "y" in
    // a nested institution.
    const auto user = fromJson<UserInfo>(
        object(R"({"id":1,"email":"e","x":0,"institutionroles":[{"y":1,"id":4}]})"), false);
    ASSERT_EQ(user.institutionroles.size(), 1u);
    // With value_or an unset id shows up as a failed comparison instead of a read from an empty
    // optional.
    EXPECT_EQ(user.institutionroles[0].id.value_or(0), 4);
}

TEST(CachedRecords, reviewerOfUnknownTypeIsNotWritten) {
    Reviewer reviewer;
    // A value without a name in the enum: writing must fail rather than store a type that could
    // not be read back.
    reviewer.type = static_cast<ReviewerType>(2);
    EXPECT_EQ(test::errorOf([&] { toJson(reviewer); }), "Unrecognized ReviewerType: 2");
}

TEST(CachedRecords, storedListsDistinguishNullFromEmpty) {
    // The difference shows in the stored bytes: a null list gives none, an empty list gives "[]".
    EXPECT_EQ(toStored(ProtocolsPtr()), QByteArray());
    EXPECT_EQ(toStored(std::make_shared<const std::vector<Protocol>>()), QByteArray("[]"));
    // Reading does not bring null back: absent, empty, non-list and unreadable bytes alike give an
    // empty list without an error.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("[]"), QByteArray("{}"), QByteArray("not json")}) {
        EXPECT_TRUE(listFromStored<Protocol>(bytes).empty()) << bytes.constData();
    }
    const std::vector<Protocol> protocols{{1, "abdomen", "A", {"liver", "kidney"}},
                                          {2, "lung", "", {}}};
    const auto stored = toStored(std::make_shared<const std::vector<Protocol>>(protocols));
    // The second protocol loses its empty labels but keeps its empty prefix, which is required on
    // reading.
    EXPECT_EQ(stored, QByteArray(R"([{"exam_type":"abdomen","institution":1,)"
                                 R"("labels":["liver","kidney"],"prefix":"A"},)"
                                 R"({"exam_type":"lung","institution":2,"prefix":""}])"));
    EXPECT_EQ(listFromStored<Protocol>(stored), protocols);
    // The leniency ends once the bytes hold a list: an incomplete element fails the whole read.
    EXPECT_EQ(test::errorOf([] { listFromStored<Reviewer>(R"([{"id":1}])"); }),
              "Node 'name': Missing JSON value 'name'");
}

// P cannot be deduced from its element_type, so callers name it, which also lets them pass the
// lists in braces. The two lists must differ.
template <class P>
void expectContentEquality(const typename P::element_type& one,
                           const typename P::element_type& other) {
    using Equal = PropertyEqual<P>;
    const auto a = std::make_shared<typename P::element_type>(one);
    EXPECT_TRUE(Equal::equal(a, a));
    // A separate allocation with the same content, so comparing addresses alone would fail.
    EXPECT_TRUE(Equal::equal(a, std::make_shared<typename P::element_type>(one)));
    EXPECT_FALSE(Equal::equal(a, std::make_shared<typename P::element_type>(other)));
    EXPECT_FALSE(Equal::equal(a, nullptr));
    // Null against an empty list, the pair that a comparison by size or elements alone would
    // confuse.
    EXPECT_FALSE(Equal::equal(nullptr, std::make_shared<typename P::element_type>()));
    EXPECT_TRUE(Equal::equal(nullptr, nullptr));
}

TEST(CachedRecords, pointersCompareByContent) {
    // The difference is one letter's case in the nested device's serial, so the comparison must
    // reach into the device.
    expectContentEquality<ProbesPtr>({{1, "p", 2, {3, "s", "m"}}}, {{1, "p", 2, {3, "S", "m"}}});
    expectContentEquality<ReviewersPtr>({{1, "r", 2, ReviewerType::user}},
                                        {{1, "r", 2, ReviewerType::group}});
    expectContentEquality<AnnotationBundlesPtr>({{1, "e", {{"t", true, {"a"}}}}},
                                                {{1, "e", {{"t", true, {"b"}}}}});
    expectContentEquality<ProtocolsPtr>({{1, "e", "p", {"a", "b"}}}, {{1, "e", "p", {"b", "a"}}});
    // The explicit length keeps the leading zero byte; a comparison that stopped there would find
    // both pictures empty and equal.
    expectContentEquality<UserPicturesPtr>({{1, QByteArray("\0a", 2)}},
                                           {{1, QByteArray("\0b", 2)}});
}

TEST(CachedRecords, defaultEndpointIsAnHttpsBase) {
    const QUrl url = defaultCloudUrl();
    EXPECT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "https");
    // Resolving a relative address against a base replaces what follows the last slash, so without
    // a trailing one the last path segment would be lost.
    EXPECT_TRUE(url.path().endsWith('/'));
}

} // namespace
} // namespace qov::cloud
