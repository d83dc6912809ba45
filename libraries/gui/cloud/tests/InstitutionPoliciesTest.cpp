/*
 * Tests how a user's institution records turn into policies. findInstitutionPolicy is checked as a
 * plain lookup that falls back to defaults, and InstitutionPolicies as an object that follows a
 * user and an institution property. The second test records each change signal as a line of text
 * and compares the lines after each step, so a signal without a real change fails as surely as a
 * missing one.
 */
#include "gui/cloud/permissions/InstitutionPolicies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::cloud {
namespace {

// Sets the id, the upload right and the mandatory fields; the other fields keep the defaults of
// InstitutionInfo. An id of boost::none makes a record that belongs to no institution.
InstitutionInfo institution(MaybeID id, bool canUpload, std::vector<QString> mandatory = {}) {
    InstitutionInfo record;
    record.id = id;
    record.can_upload_exam = canUpload;
    record.mandatory_fields = std::move(mandatory);
    return record;
}

UserPtr user(std::vector<InstitutionInfo> records) {
    auto info = std::make_shared<UserInfo>();
    info->institutionroles = std::move(records);
    return info;
}

TEST(InstitutionPolicy, FirstMatchingRecordOrTheDefaults) {
    // Differs from the defaults in each policy field, so a field that is not copied shows up
    // below.
    InstitutionInfo rich = institution(12, false, {"b", "a"});
    rich.purge_interval_sec = -1;
    rich.allow_local_export = false;
    rich.allow_operator_id = true;
    rich.allow_custom_reviewer = true;
    // Id 12 occurs twice with opposite upload rights, which reveals which record is chosen.
    const UserPtr twelve = user({institution(11, false), rich, institution(12, true)});
    // Paired with a search for id 0 below: a record without an id must not be taken for
    // institution 0.
    const UserPtr withoutId = user({institution(boost::none, false)});

    const struct {
        const char* name;
        UserPtr user;
        MaybeID id;
        bool canUpload;
    } defaults[] = {
        {"no user", nullptr, 12, true},
        {"no id", twelve, boost::none, true},
        {"not a member", twelve, 13, true},
        {"record without id", withoutId, 0, true},
    };
    for (const auto& c : defaults) {
        SCOPED_TRACE(c.name);
        const InstitutionPolicy policy = findInstitutionPolicy(c.user, c.id);
        EXPECT_TRUE(policy.can_upload_exam);
        EXPECT_TRUE(policy.allow_local_export);
        EXPECT_FALSE(policy.allow_operator_id);
        EXPECT_FALSE(policy.allow_custom_reviewer);
        EXPECT_FALSE(policy.purge_interval_sec);
        EXPECT_TRUE(policy.mandatory_fields.isEmpty());
    }

    const InstitutionPolicy found = findInstitutionPolicy(twelve, 12);
    // The later record would give true.
    EXPECT_FALSE(found.can_upload_exam); // the first of the two records with id 12
    EXPECT_FALSE(found.allow_local_export);
    EXPECT_TRUE(found.allow_operator_id);
    EXPECT_TRUE(found.allow_custom_reviewer);
    // A negative interval is passed on as it is and stays distinct from the unset value in the
    // defaults.
    EXPECT_TRUE(found.purge_interval_sec == boost::optional<std::int32_t>(-1));
    EXPECT_EQ(found.mandatory_fields, (QStringList{"b", "a"}));
}

// Owns the two properties that drive InstitutionPolicies; setting one emits its signal, which the
// policies follow.
class Sources : public QObject {
    Q_OBJECT
public:
    Sources(MaybeID id, UserPtr who)
        : institution(this, &Sources::institutionChanged, id),
          user(this, &Sources::userChanged, std::move(who)) {}
    PropertyQt<MaybeID> institution;
    PropertyQt<UserPtr> user;
Q_SIGNALS:
    void institutionChanged(cloud::MaybeID id);
    void userChanged(cloud::UserPtr user);
};

// Writes each change signal as one line, such as "cloud 0" or "fields a,b", in the order of
// arrival. An empty list gives "fields " with the trailing space.
struct Recorder {
    explicit Recorder(InstitutionPolicies& p) {
        using P = InstitutionPolicies;
        auto flag = [this](const char* name) {
            return [this, name](bool v) { log.push_back(std::string(name) + (v ? " 1" : " 0")); };
        };
        QObject::connect(&p, &P::allowCloudChanged, flag("cloud"));
        QObject::connect(&p, &P::allowExportChanged, flag("export"));
        QObject::connect(&p, &P::operatorIDEnableChanged, flag("operator"));
        QObject::connect(&p, &P::allowCustomReviewerChanged, flag("reviewer"));
        QObject::connect(&p, &P::mandatoryFieldsChanged, [this](const QStringList& fields) {
            log.push_back("fields " + fields.join(',').toStdString());
        });
    }
    // Returns the lines since the last call and starts afresh, so each check sees the effect of
    // one step.
    std::vector<std::string> take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
};

using Log = std::vector<std::string>;

TEST(InstitutionPolicies, FollowUserAndInstitutionEmittingOnlyChanges) {
    InstitutionInfo twelve = institution(12, false, {"a", "b"});
    twelve.allow_operator_id = true;
    const UserPtr first = user({twelve});
    Sources sources(12, first);
    InstitutionPolicies policies(sources.institution, sources.user);
    // Connected after the policies were built, so the initial values are read from the properties
    // and not from the log.
    Recorder recorder(policies);
    EXPECT_FALSE(policies.allowCloud.get());
    EXPECT_TRUE(policies.operatorIDEnable.get());
    EXPECT_EQ(policies.mandatoryFields.get(), (QStringList{"a", "b"}));

    // The institution already in force: nothing differs, so nothing is emitted.
    policies.setInstitutionID(12);
    EXPECT_EQ(recorder.take(), Log{});
    sources.institution.set(13);
    // Institution 13 has no record, so the defaults return. Export and reviewer already had their
    // default values and stay silent.
    EXPECT_EQ(recorder.take(), (Log{"cloud 1", "operator 0", "fields "}));
    sources.institution.set(12);
    EXPECT_EQ(recorder.take(), (Log{"cloud 0", "operator 1", "fields a,b"}));

    // Same content in a new record: nothing; reordered fields: the list only.
    policies.onNewUserInfo(user({twelve}));
    // The comparison goes by content, not by pointer: a new user object with equal fields is no
    // change.
    EXPECT_EQ(recorder.take(), Log{});
    twelve.mandatory_fields = {"b", "a"};
    policies.onNewUserInfo(user({twelve}));
    EXPECT_EQ(recorder.take(), Log{"fields b,a"});

    // Losing the user has the same effect as an institution without a record.
    sources.user.set(nullptr);
    EXPECT_EQ(recorder.take(), (Log{"cloud 1", "operator 0", "fields "}));
    EXPECT_TRUE(policies.allowExport.get());
    EXPECT_FALSE(policies.allowCustomReviewer.get());
}

} // namespace
} // namespace qov::cloud

#include "InstitutionPoliciesTest.moc"
