/*
 * Checks how permission kinds become platform names, how a request turns into a status, and what
 * the settings dialog is given. Each test scripts a fake host, collects statuses through Outcome,
 * and compares the host's recorded calls or the info log. Where the permission is not granted
 * beforehand, the fake holds the request until the test answers it from a second thread.
 */
#include "gui/system/IPermissions.h"
#include "gui/system/OSPermission.h"

#include "HostScope.h"
#include "gui/system/testing/Sources.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace qov::system {
namespace {

using test::HostScope;
using test::LogCapture;

// Serves both as the expected platform name and as the key into the fake's granted and rationale
// maps.
const QString location = "android.permission.ACCESS_COARSE_LOCATION";

struct Outcome {
    std::vector<OSPermissionStatus> statuses;
    // The callback captures this, so the Outcome must neither move nor go away while a request is
    // pending. The vector has no lock, so a test reads it only after joining the thread that
    // answers.
    PermissionDone done() {
        return [this](OSPermissionStatus status) { statuses.push_back(status); };
    }
};

TEST(OSPermissions, KindsMapToPlatformNamesWithAliases) {
    EXPECT_EQ(permissionName(OSPermission::ExternalStorage),
              "android.permission.WRITE_EXTERNAL_STORAGE");
    EXPECT_EQ(permissionName(OSPermission::Location), location);
    EXPECT_EQ(permissionName(OSPermission::ReadContacts), "android.permission.READ_CONTACTS");
    EXPECT_EQ(permissionName(OSPermission::Camera), "android.permission.CAMERA");
    EXPECT_EQ(permissionName(OSPermission::Microphone), "android.permission.RECORD_AUDIO");
    // One value above the table and one below it must both give an empty name.
    EXPECT_EQ(permissionName(static_cast<OSPermission>(5)), "");
    EXPECT_EQ(permissionName(static_cast<OSPermission>(-1)), "");
    // The two names share one value, so a switch cannot have a case for each.
    EXPECT_EQ(static_cast<int>(OSPermissionStatus::DeniedPermanently),
              static_cast<int>(OSPermissionStatus::Blocked));
}

TEST(OSPermissions, GrantedAlreadyCompletesInsideTheCallWithoutAskingOrLogging) {
    HostScope host;
    host.fake->granted[location] = true;
    LogCapture info(log::Level::info);
    Outcome outcome;
    // An existing grant is reported before this call returns, which is why the status is checked
    // next with no wait. The fake would record any request made to the platform, so its absence
    // from the list shows the user was not asked.
    requestOSPermission(OSPermission::Location, outcome.done());
    EXPECT_EQ(outcome.statuses, std::vector<OSPermissionStatus>{OSPermissionStatus::Granted});
    EXPECT_FALSE(host.fake->calls().contains("requestPermissions " + location));
    EXPECT_TRUE(info.texts().isEmpty());
    EXPECT_TRUE(hasOSPermission(OSPermission::Location));
}

TEST(OSPermissions, RefusalsBecomeDeniedOrBlockedByTheRationaleAdvice) {
    struct Case {
        const char* what;
        bool before;
        bool after;
        QHash<QString, bool> answer;
        OSPermissionStatus expected;
        const char* logged;
    };
    // A refusal is Blocked only when the rationale is advised neither before nor after the
    // request. False then true gives Denied, true then false also gives Denied, and false twice
    // gives Blocked. An empty map, or one that lacks the requested name, counts as a refusal, so
    // with both flags false it is Blocked as well.
    const std::vector<Case> cases = {
        {"granted by the user",
         false,
         false,
         {{location, true}},
         OSPermissionStatus::Granted,
         "Permission requested: 'android.permission.ACCESS_COARSE_LOCATION' result: 1"},
        {"first refusal",
         false,
         true,
         {{location, false}},
         OSPermissionStatus::Denied,
         "Permission requested: 'android.permission.ACCESS_COARSE_LOCATION' result: 0"},
        {"never ask again", false, false, {{location, false}}, OSPermissionStatus::Blocked, ""},
        {"rationale advised before",
         true,
         false,
         {{location, false}},
         OSPermissionStatus::Denied,
         ""},
        {"interrupted: empty map", false, false, {}, OSPermissionStatus::Blocked, ""},
        {"answer for another permission",
         false,
         false,
         {{"other", true}},
         OSPermissionStatus::Blocked,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostScope host;
        host.fake->rationaleBefore[location] = c.before;
        host.fake->rationaleAfter[location] = c.after;
        LogCapture info(log::Level::info);
        Outcome outcome;
        requestOSPermission(OSPermission::Location, outcome.done());
        // permissionAnswer is not set, so the fake keeps the request and no status may arrive yet.
        EXPECT_TRUE(outcome.statuses.empty());
        ASSERT_EQ(host.fake->heldPermissions(), 1u);
        // The platform answers on its own thread.
        std::thread platform([&] { host.fake->answerPermission(c.answer); });
        // Joining makes the status written by the other thread visible here. No event loop runs
        // afterwards, so the status has to be delivered without one.
        platform.join();
        EXPECT_EQ(outcome.statuses, std::vector<OSPermissionStatus>{c.expected});
        ASSERT_EQ(info.texts().size(), 1);
        // An empty text skips the wording check only; one info line is still required for each
        // case.
        if (*c.logged != '\0') {
            EXPECT_EQ(info.texts().front(), c.logged);
        }
    }
}

TEST(OSPermissions, AKindOutsideTheTableNeverReachesThePlatform) {
    HostScope host;
    const auto unknown = static_cast<OSPermission>(9);
    Outcome outcome;
    EXPECT_FALSE(hasOSPermission(unknown));
    requestOSPermission(unknown, outcome.done());
    EXPECT_EQ(outcome.statuses, std::vector<OSPermissionStatus>{OSPermissionStatus::Denied});
    explainOSPermission(unknown);
    // Comparing the whole list shows that neither the check nor the request reached the host. The
    // dialog still opens, with an empty message between the first two bars.
    EXPECT_EQ(
        host.fake->calls(),
        QStringList{"askToOpenApplicationSettings Permissions Needed||Change Settings|Cancel"});
}

TEST(OSPermissions, TheSettingsDialogCarriesTheKindsRationale) {
    HostScope host;
    explainOSPermission(OSPermission::Location);
    // The fake joins title, message, accept and cancel with bars, so this one string pins all four
    // texts and their order.
    EXPECT_EQ(host.fake->calls(),
              QStringList{"askToOpenApplicationSettings Permissions Needed|The location is used "
                          "to update the recent activity on Quorvel Cloud.|Change "
                          "Settings|Cancel"});
}

TEST(OSPermissions, TheServiceAdapterForwardsEachOperation) {
    HostScope host;
    host.fake->granted["android.permission.CAMERA"] = true;
    Permissions permissions;
    IPermissions& service = permissions;
    EXPECT_TRUE(service.hasPermission(OSPermission::Camera));
    // Only the camera name is in the granted map, and the fake answers false for a name it does
    // not hold.
    EXPECT_FALSE(service.hasPermission(OSPermission::Contacts));
    Outcome outcome;
    service.requestPermission(OSPermission::Camera, outcome.done());
    EXPECT_EQ(outcome.statuses, std::vector<OSPermissionStatus>{OSPermissionStatus::Granted});
    // Drops the entries of the earlier checks, so the single call counted below is the dialog.
    host.fake->clearCalls();
    service.openPermissionSettings(OSPermission::Contacts);
    ASSERT_EQ(host.fake->calls().size(), 1);
    EXPECT_TRUE(host.fake->calls().front().contains("Contact List"));
}

} // namespace
} // namespace qov::system
