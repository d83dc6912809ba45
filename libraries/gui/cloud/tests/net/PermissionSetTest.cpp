/*
 * Checks which permission lists in a cloud user's features are accepted. A list counts when its
 * certificate verifies against the trusted authority and its single organisation entry is the
 * SHA-1 hex of the list's names, sorted and joined with "+". The first test runs parsePermissions
 * over a table of users and compares the result and the log. The second puts users into a property
 * watched by a PermissionSet and records the signals that follow. Both sign their lists with the
 * same shared authorities.
 */
#include "gui/cloud/permissions/PermissionSet.h"
#include "core/crypto/AppSSL.h"
#include "core/log/Level.h"
#include "core/testsupport/LogRecords.h"
#include "tools/peer/Identity.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qov::cloud {
namespace {

// The same text is expected whichever check fails, and once per evaluation, not once per entry.
const std::string bad = "Invalid permissions hash provided, disabling all permissions";

/// Two authorities made once: the trusted one and a stranger.
struct Authorities {
    peer::Identity trusted = peer::makeAuthority("permission test authority");
    peer::Identity foreign = peer::makeAuthority("foreign test authority");
    std::string trustedPem() const { return trusted.certificatePem; }

    QString leaf(std::vector<std::string> organisations, long notAfter = 3600,
                 bool fromForeign = false) const {
        peer::LeafOptions options;
        options.organisations = std::move(organisations);
        // The start has to lie before the end. With notAfter at -3600 the certificate runs from
        // two hours ago to one hour ago and is expired but well formed; starting at -60 would put
        // the start after the end.
        options.notBeforeSeconds = notAfter < 0 ? -7200 : -60;
        options.notAfterSeconds = notAfter;
        return QString::fromStdString(
            peer::makeLeaf(fromForeign ? foreign : trusted, "user", options).certificatePem);
    }
    // The caller passes the names already sorted and joined, such as "developer+service"; nothing
    // here reorders them.
    QString signedFor(const QString& joined) const { return leaf({sha1Hex(joined)}); }
};

// The local static is built on the first call and lives until the program ends, so certificates
// made in either test verify against the same trusted one.
const Authorities& authorities() {
    static const Authorities made;
    return made;
}

// The default category is the one that grants permissions; passing boost::none as crt gives an
// entry without a certificate.
FeatureInfo feature(std::vector<QString> enabled, boost::optional<QString> crt,
                    QString category = "development") {
    FeatureInfo f;
    f.category = std::move(category);
    f.enabled = std::move(enabled);
    f.crt = std::move(crt);
    return f;
}

UserPtr user(std::vector<FeatureInfo> features) {
    auto u = std::make_shared<UserInfo>();
    u->features = std::move(features);
    return u;
}

TEST(Permissions, VerifiedListsOnly) {
    const Authorities& a = authorities();
    // Covers exactly these two names, so it serves both as a valid certificate for the pair and as
    // a mismatch for a list with just one of them.
    const QString devService = a.signedFor("developer+service");
    struct Case {
        const char* name;
        UserPtr user;
        std::vector<Permission> expected;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
    };
    // The table fixes some easily missed rules. Names are sorted for the hash, yet the result
    // keeps the entry's order. An unknown name still counts in the hash and is then skipped with a
    // warning. Duplicates across entries stay in the result. Names without a certificate are
    // dropped silently, while an unreadable certificate logs an error. A repeated organisation
    // entry fails even when both values are right, and one failing entry empties the whole result.
    const Case cases[] = {
        {"null user", nullptr, {}, {}, {}},
        {"no development entry", user({feature({"developer"}, devService, "other")}), {}, {}, {}},
        {"category differs in case",
         user({feature({"developer"}, devService, "Development")}),
         {},
         {},
         {}},
        {"verified, in the entry's order",
         user({feature({"service", "developer"}, devService)}),
         {Permission::service, Permission::developer},
         {},
         {}},
        {"unknown name skipped",
         user({feature({"developer", "flying"}, a.signedFor("developer+flying"))}),
         {Permission::developer},
         {},
         {"Ignoring unknown value flying"}},
        {"empty list needs no certificate", user({feature({}, boost::none)}), {}, {}, {}},
        {"names without certificate", user({feature({"developer"}, boost::none)}), {}, {}, {}},
        {"two verified entries add up",
         user({feature({"developer"}, a.signedFor("developer")),
               feature({"developer", "testlab"}, a.signedFor("developer+testlab"))}),
         {Permission::developer, Permission::developer, Permission::testlab},
         {},
         {}},
        {"signed for another list", user({feature({"developer"}, devService)}), {}, {bad}, {}},
        {"organisation in another case",
         user({feature({"developer"}, a.leaf({QString::fromStdString(sha1Hex(QString("developer")))
                                                  .toUpper()
                                                  .toStdString()}))}),
         {},
         {bad},
         {}},
        {"two organisation entries",
         user({feature({"developer"},
                       a.leaf({sha1Hex(QString("developer")), sha1Hex(QString("developer"))}))}),
         {},
         {bad},
         {}},
        {"expired",
         user({feature({"developer"}, a.leaf({sha1Hex(QString("developer"))}, -3600))}),
         {},
         {bad},
         {}},
        {"signed by a foreign authority",
         user({feature({"developer"}, a.leaf({sha1Hex(QString("developer"))}, 3600, true))}),
         {},
         {bad},
         {}},
        {"not a certificate", user({feature({"developer"}, QString("garbage"))}), {}, {bad}, {}},
        {"a failing entry drops earlier ones",
         user({feature({"developer"}, a.signedFor("developer")), feature({"service"}, devService)}),
         {},
         {bad},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New recorders for each case, created before the call, keep messages of one case out of
        // the next. Cases with empty lists also require that nothing was logged at that level.
        test::LogRecords errors(log::Level::error);
        test::LogRecords warnings(log::Level::warn);
        EXPECT_EQ(parsePermissions(c.user, a.trustedPem()), c.expected);
        EXPECT_EQ(errors.texts(), c.errors);
        EXPECT_EQ(warnings.texts(), c.warnings);
    }
    // Without trusted certificates nothing verifies.
    test::LogRecords errors(log::Level::error);
    EXPECT_TRUE(
        parsePermissions(user({feature({"developer", "service"}, devService)}), "").empty());
    EXPECT_EQ(errors.texts(), std::vector<std::string>{bad});
}

// Supplies the change signal that the property in the test below emits through. Q_OBJECT in a
// source file needs the .moc include at the end.
class UserSource : public QObject {
    Q_OBJECT
signals:
    void userChanged(qov::cloud::UserPtr user);
};

struct Signals {
    std::vector<std::vector<Permission>> lists;
    std::vector<std::string> flags;
    // The handlers write to this very object, so a copy would receive nothing. Values the set
    // already had before this is built are not recorded.
    explicit Signals(PermissionSet& set) {
        QObject::connect(&set, &PermissionSet::permissionsAvailable,
                         [this](std::vector<Permission> p) { lists.push_back(p); });
        QObject::connect(&set, &PermissionSet::isDeveloperChanged, [this](bool v) {
            flags.push_back(std::string("developer ") + (v ? "1" : "0"));
        });
        QObject::connect(&set, &PermissionSet::isServiceChanged, [this](bool v) {
            flags.push_back(std::string("service ") + (v ? "1" : "0"));
        });
        QObject::connect(&set, &PermissionSet::isProductionChanged, [this](bool v) {
            flags.push_back(std::string("production ") + (v ? "1" : "0"));
        });
        QObject::connect(&set, &PermissionSet::isCmChanged,
                         [this](bool v) { flags.push_back(std::string("cm ") + (v ? "1" : "0")); });
    }
};

TEST(PermissionSetFlags, FollowTheUser) {
    const Authorities& a = authorities();
    UserSource source;
    const UserPtr devService =
        user({feature({"service", "developer"}, a.signedFor("developer+service"))});
    PropertyQt<UserPtr> current(&source, &UserSource::userChanged, devService);
    // The set evaluates the user already in the property, so the flags are right before any change
    // is signalled.
    PermissionSet set(current, nullptr, a.trustedPem());
    Signals seen(set);
    EXPECT_TRUE(set.isDeveloper());
    EXPECT_TRUE(set.isService());
    EXPECT_FALSE(set.isProduction());
    EXPECT_FALSE(set.isCm());

    // The same rights in another order: a new list, no flag changes.
    current.set(user({feature({"developer", "service"}, a.signedFor("developer+service"))}));
    // No event loop runs between the change and this check, so the set has to react within
    // current.set().
    ASSERT_EQ(seen.lists.size(), 1u);
    EXPECT_EQ(seen.lists[0], (std::vector<Permission>{Permission::developer, Permission::service}));
    EXPECT_TRUE(seen.flags.empty());

    // Production and contract manufacturing in place of the others.
    current.set(user({feature({"production", "contract manufacturer"},
                              a.signedFor("contract manufacturer+production"))}));
    // All four flags change, and those switched off come first here because the signals follow a
    // fixed order: developer, service, production, cm.
    EXPECT_EQ(seen.flags,
              (std::vector<std::string>{"developer 0", "service 0", "production 1", "cm 1"}));
    EXPECT_TRUE(set.isProduction());
    EXPECT_TRUE(set.isCm());

    // Signing out clears everything.
    seen.flags.clear();
    current.set(nullptr);
    EXPECT_TRUE(set.permissions().empty());
    // Developer and service were already off, so they are not signalled again.
    EXPECT_EQ(seen.flags, (std::vector<std::string>{"production 0", "cm 0"}));

    // A failing list logs at each evaluation but changes nothing further.
    const std::size_t lists = seen.lists.size();
    // Created after the earlier changes, so it holds just the errors of the two evaluations below.
    test::LogRecords errors(log::Level::error);
    current.set(user({feature({"developer"}, a.signedFor("service"))}));
    // The certificate is for "service" but the list says "developer", so this fails like the one
    // before; the extra empty entry makes the user's content differ.
    current.set(user({feature({"developer"}, a.signedFor("service")), FeatureInfo()}));
    EXPECT_EQ(errors.texts(), (std::vector<std::string>{bad, bad}));
    // Signing out had already left the list empty, and a failed list is empty too, so no further
    // list is announced.
    EXPECT_EQ(seen.lists.size(), lists);
}

} // namespace
} // namespace qov::cloud

#include "PermissionSetTest.moc"
