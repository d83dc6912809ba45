/*
 * Checks how automatic fields are computed and merged into an exam, when an exam counts as having
 * content, and how captures are filtered by id and listed for raw data. The stamp is worked out
 * from exam, user and station, merged into the patient texts, and then handed to the content check
 * so that stamped values do not count. Plain in-memory structures are enough here; no store takes
 * part.
 */
#include "gui/exammodels/ExamContent.h"

#include <gtest/gtest.h>

namespace qov::exam {
namespace {

// Institution 7 stands second in the user's list, so finding it proves more than taking the first
// role. Its empty region must leave no gap in the joined address.
cloud::UserPtr userWith(boost::optional<QString> first, boost::optional<QString> last) {
    auto user = std::make_shared<cloud::UserInfo>();
    user->email = "op@example.org";
    user->first_name = std::move(first);
    user->last_name = std::move(last);
    cloud::InstitutionInfo other;
    other.id = 3;
    other.name = QString("Elsewhere");
    cloud::InstitutionInfo home;
    home.id = 7;
    home.name = QString("Clinic");
    home.street = QString("1 Main St");
    home.region = QString("");
    home.country = QString("NZ");
    user->institutionroles = {other, home};
    return user;
}

TEST(ExamContent, StampComesFromTheUserTheFirstKnownInstitutionAndTheStation) {
    Exam exam;
    exam.sessions.resize(3);
    exam.sessions[0].institutionID = 99; // not the user's
    exam.sessions[1].institutionID = 7;
    exam.sessions[2].institutionID = 3;
    AutomaticFields stamp{{KnownFields::patientId, "stale"}};
    // Session order decides: 99 matches no role, 7 is the next and matches, so Clinic wins
    // although 3 comes earlier in the user's list.
    updateAutomaticFields(stamp, exam, userWith(QString("Ann"), boost::none), "Room 2");
    EXPECT_EQ(stamp.at(KnownFields::institutionName), "Clinic");
    EXPECT_EQ(stamp.at(KnownFields::institutionAddress), "1 Main St, NZ");
    EXPECT_EQ(stamp.at(KnownFields::operatorFirstName), "Ann");
    EXPECT_EQ(stamp.count(KnownFields::operatorLastName), 0u);
    EXPECT_EQ(stamp.at(KnownFields::stationName), "Room 2");

    // The same map is updated again, so entries that no longer apply must be erased, not just left
    // unset. With both names blank or absent, the email stands in as first name.
    updateAutomaticFields(stamp, exam, userWith(QString(""), boost::none), "");
    EXPECT_EQ(stamp.at(KnownFields::operatorFirstName), "op@example.org");
    EXPECT_EQ(stamp.count(KnownFields::stationName), 0u);
    updateAutomaticFields(stamp, exam, nullptr, "");
    EXPECT_EQ(stamp, (AutomaticFields{{KnownFields::patientId, "stale"}}));
}

TEST(ExamContent, OnlyStampedValuesAreNoContent) {
    Exam exam;
    const AutomaticFields stamp{{KnownFields::stationName, "Room 2"}};
    exam.patient.texts["station name"] = "Typed";
    mergeAutomaticFields(stamp, exam);
    EXPECT_EQ(exam.patient.text("station name"), "Typed"); // never replaced
    EXPECT_TRUE(examHasContent(stamp, exam));
    exam.patient.texts["station name"] = "";
    mergeAutomaticFields(stamp, exam);
    EXPECT_FALSE(examHasContent(stamp, exam));

    // Presence counts, not truth: a false flag, a zero score and a trashed null id are all
    // content. Patient id counts too, since this stamp has no entry for it.
    const std::vector<void (*)(Exam&)> contents = {
        [](Exam& e) { e.patient.texts["nickname"] = "x"; },
        [](Exam& e) { e.patient.texts["patient id"] = "P-1"; },
        [](Exam& e) { e.patient.flags["urgent"] = false; },
        [](Exam& e) { e.indications.texts["history"] = "x"; },
        [](Exam& e) { e.impressions.integers["score"] = 0; },
        [](Exam& e) { e.sessions.resize(1), e.sessions[0].trash.push_back(QUuid()); },
    };
    for (std::size_t i = 0; i < contents.size(); ++i) {
        Exam changed = exam;
        contents[i](changed);
        EXPECT_TRUE(examHasContent(stamp, changed)) << i;
    }
    // Groups and sessions without captures or trash are not content by themselves.
    Exam grouped = exam;
    grouped.groups.push_back(Group{"Lesion 1", "L1", "lesion", 1});
    grouped.sessions.resize(2);
    EXPECT_FALSE(examHasContent(stamp, grouped));
}

TEST(ExamContent, IdFilterAndRawDataLists) {
    const std::vector<QUuid> trash = {QUuid::createUuid()};
    Capture trashed;
    trashed.id = trash[0];
    EXPECT_FALSE(notInTrash(trash, trashed));
    // The second member is the number of matches wanted: 1 accepts a listed id, 0 an unlisted one.
    EXPECT_TRUE((IdFilter{&trash, 1}(trash[0])));
    EXPECT_TRUE((IdFilter{&trash, 0}(QUuid::createUuid())));

    Exam exam;
    exam.sessions.resize(2);
    Capture raw;
    raw.id = QUuid::createUuid();
    raw.rawData = QString("cine/raw.tar");
    exam.sessions[0].captures = {trashed};
    exam.sessions[1].captures = {raw};
    const auto entries = rawDataEntries(exam);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].captureId, raw.id);
    EXPECT_EQ(entries[0].path, "cine/raw.tar");
}

} // namespace
} // namespace qov::exam
