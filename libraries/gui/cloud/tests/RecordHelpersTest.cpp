/*
 * Tests the lookups that find a probe's display name and institution, an exam's institution, a
 * user's institution name and the kind of a DICOM server. They run on small hand-made lists with
 * duplicates and gaps, where the first match decides and missing input gives an empty result.
 */
#include "gui/cloud/records/RecordHelpers.h"

#include <gtest/gtest.h>

namespace qov::cloud {
namespace {

// Serial AB-12 appears twice, so the tests can tell that the first entry wins. The probe CD-34 has
// no name.
ProbesPtr probes() {
    auto list = std::make_shared<std::vector<ProbeInfo>>();
    list->push_back({1, "Ward-3\\A^B long probe name", 7, {1, "AB-12", "L7"}});
    list->push_back({2, "", 8, {2, "CD-34", "C3"}});
    list->push_back({3, "Second", 9, {3, "AB-12", "L7"}});
    return list;
}

TEST(RecordHelpers, ProbeNamesAndInstitutions) {
    // In the first name the backslash and the caret are dropped before the cut to 16 characters,
    // and the hyphen stays. Hyphens are removed when the serial stands in for the name.
    const struct {
        const char* serial;
        const char* name;
    } cases[] = {
        {"AB-12", "Ward-3AB long pr"}, // the first match, cut to 16
        {"CD-34", "CD34"},             // no name: the serial without hyphens
        {"EF-56", "EF56"},             // no match
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(probeName(probes(), c.serial), c.name) << c.serial;
    }
    EXPECT_EQ(probeName(nullptr, "AB-12"), "");
    EXPECT_TRUE(probeInstitution(probes(), "AB-12") == MaybeID(7));
    EXPECT_FALSE(probeInstitution(probes(), ""));
    EXPECT_FALSE(probeInstitution(nullptr, "AB-12"));

    exam::Exam exam;
    exam.sessions.resize(2);
    // The first session has no serial, so the institution comes from the second: CD-34 belongs to
    // 8.
    exam.sessions[1].probeSerial = "CD-34";
    EXPECT_TRUE(examInstitution(probes(), std::make_shared<const exam::Exam>(exam)) == MaybeID(8));
    // An institution stored in the session takes precedence over the one of its probe, so 3
    // replaces 8.
    exam.sessions[1].institutionID = 3;
    EXPECT_TRUE(examInstitution(probes(), std::make_shared<const exam::Exam>(exam)) == MaybeID(3));
    EXPECT_FALSE(examInstitution(probes(), nullptr));
}

TEST(RecordHelpers, InstitutionNamesAndServerKinds) {
    auto user = std::make_shared<UserInfo>();
    InstitutionInfo unnamed;
    unnamed.id = 4;
    InstitutionInfo named;
    named.id = 4;
    named.name = QString("Later");
    // The first record has no id and is passed over. The second matches without a name, so the
    // result is empty and "Later" is not reached.
    user->institutionroles = {InstitutionInfo{}, unnamed, named};
    EXPECT_EQ(userInstitutionName(user, 4), ""); // the first match decides
    EXPECT_EQ(userInstitutionName(user, boost::none), "");
    EXPECT_EQ(userInstitutionName(nullptr, 4), "");
    DicomServer server;
    server.server_type = "worklist";
    EXPECT_TRUE(isWorklistServer(server));
    EXPECT_FALSE(isStorageServer(server));
}

} // namespace
} // namespace qov::cloud
