/*
 * Tests the dialogue in which CastFirmware decides whether a cast and the scanner software on it
 * fit this application. A check compares the versions a cast reports with the expected cast
 * version, given through onCastVersion, and with the versions inside the boot packages. The
 * outcome is a compatible signal, an update offer that the user accepts or rejects, or a demand to
 * go online. Steps that depend on timers or queued events are awaited with processUntil, while
 * results expected at once are checked without running the event loop.
 */
#include "gui/probemodels/CastFirmware.h"

#include "BootFolder.h"
#include "core/testsupport/EventLoop.h"
#include "core/testsupport/LogRecords.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

namespace qov::model {
namespace {

using namespace std::chrono_literals;

// Supplies the notify signal that online_ needs. As a Q_OBJECT class in a source file, it requires
// the .moc include at the end.
class Online : public QObject {
    Q_OBJECT
signals:
    void changed(bool online);
};

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Has 32 hexadecimal digits in both cases, so accepting it covers upper and lower case.
const QString md5 = QStringLiteral("0123456789abcdefABCDEF0123456789");
const QUrl https(QStringLiteral("https://updates.example/cast.bin"));

class CastFirmwareTest : public ::testing::Test {
protected:
    // Runs after the members are built, so model_ exists before these files do. The tests rely on
    // the files being read during a check, not on construction.
    CastFirmwareTest() {
        boot_.writeMd5("boot32.md5", "m32");
        boot_.writePackage("boot32.zip", "1.5.0+a");
        boot_.writePackage("boot64.zip", "2.5.0+b");
    }

    // The last two versions equal the VERSION texts of the 32 and 64 bit packages; the first is
    // the cast's own.
    const cast::Versions fitting{QStringLiteral("3.0"), QStringLiteral("1.5.0+a"),
                                 QStringLiteral("2.5.0+b")};
    // Differs from the fitting set only in the 32 bit scanner version, 1.4.0 against 1.5.0+a.
    const cast::Versions oldScanner{QStringLiteral("3.0"), QStringLiteral("1.4.0"),
                                    QStringLiteral("2.5.0+b")};

    // The order matters: online_ refers to source_, model_ takes online_, and the spies connect to
    // model_.
    test::BootFolder boot_;
    Online source_;
    PropertyQt<bool> online_{&source_, &Online::changed, true};
    // The short retry period of 20 ms keeps the tests that wait for repeats quick.
    CastFirmware model_{online_, nullptr, 20ms};
    QSignalSpy compatible_{&model_, &CastFirmware::castFirmwareCompatible};
    QSignalSpy versionRequests_{&model_, &CastFirmware::versionRequest};
    QSignalSpy infoRequests_{&model_, &CastFirmware::updateInfoRequest};
    QSignalSpy needOnline_{&model_, &CastFirmware::needOnlineToUpdate};
    QSignalSpy denied_{&model_, &CastFirmware::updateDenied};
    QSignalSpy updates_{&model_, &CastFirmware::updateCast};
};

TEST_F(CastFirmwareTest, IgnoreMarkerIsCompatibleAtOnce) {
    const QString ignore = QStringLiteral("QOV-IGNORE-VERSION");
    model_.checkCastFirmware(QStringLiteral("cast-1"), {ignore, ignore, ignore});
    ASSERT_EQ(compatible_.count(), 1);
    EXPECT_EQ(compatible_.at(0).at(0).toString(), QStringLiteral("cast-1"));
    test::drainEvents();
    EXPECT_EQ(versionRequests_.count(), 0);
}

TEST_F(CastFirmwareTest, MissingMd5sPassTheScannerCheck) {
    // boot64.md5 is not written by this fixture, so emptying this file leaves no md5 at all. That
    // lets even the old scanner version through.
    boot_.write("boot32.md5", {});
    test::LogRecords warnings(log::Level::warn);
    model_.onCastVersion(QStringLiteral("3.0"));
    model_.checkCastFirmware(QStringLiteral("c"), oldScanner);
    EXPECT_EQ(compatible_.count(), 1);
    EXPECT_TRUE(contains(warnings.texts(),
                         "Probe firmware version not available, assuming compatibility."));
}

TEST_F(CastFirmwareTest, OutdatedCastIsOfferedAnUpdate) {
    model_.checkCastFirmware(QStringLiteral("c"), fitting);
    ASSERT_TRUE(test::processUntil([&] { return versionRequests_.count() >= 1; }));
    // The cast reported 3.0 while 3.1 is expected, so the model moves on from asking for the
    // version to asking for the update details.
    model_.onCastVersion(QStringLiteral("3.1"));
    ASSERT_TRUE(test::processUntil([&] { return infoRequests_.count() >= 1; }));

    // A 31-digit md5 or a plain http address is refused and logged; the model keeps asking.
    test::LogRecords errors(log::Level::error);
    model_.onUpdateInfo(https, md5.left(31));
    model_.onUpdateInfo(QUrl(QStringLiteral("http://updates.example/cast.bin")), md5);
    EXPECT_TRUE(contains(errors.texts(), "Received invalid update info, url: "
                                         "https://updates.example/cast.bin md5: " +
                                             md5.left(31).toStdString()));
    EXPECT_EQ(errors.texts().size(), 2u);
    // Waiting for the count to rise above this value proves that the two refused answers did not
    // end the requests.
    const int asked = infoRequests_.count();
    ASSERT_TRUE(test::processUntil([&] { return infoRequests_.count() > asked; }));
    EXPECT_FALSE(model_.askForUpdate());

    model_.onUpdateInfo(https, md5);
    ASSERT_TRUE(test::processUntil([&] { return model_.askForUpdate(); }));
    // The model's own signal is emitted from outside to play the part of the user's answer in the
    // interface.
    emit model_.userConfirmedUpdate();
    ASSERT_TRUE(test::processUntil([&] { return updates_.count() == 1; }));
    EXPECT_EQ(updates_.at(0).at(1).toUrl(), https);
    EXPECT_EQ(updates_.at(0).at(2).toString(), md5);
    EXPECT_FALSE(model_.askForUpdate());
}

TEST_F(CastFirmwareTest, PackageThatIsNotAZipFitsNoCast) {
    // Replaces the package before the first check in this test reads a version from it.
    boot_.write("boot32.zip", "not a zip");
    test::LogRecords errors(log::Level::error);
    // Being offline makes the failed check end in needOnlineToUpdate instead of a request for
    // update details.
    online_.set(false);
    model_.onCastVersion(QStringLiteral("3.0"));
    // The versions the unreadable package held before: they no longer fit.
    model_.checkCastFirmware(QStringLiteral("c"), fitting);
    EXPECT_EQ(compatible_.count(), 0);
    ASSERT_TRUE(test::processUntil([&] { return needOnline_.count() == 1; }));
    const std::vector<std::string> logged = errors.texts();
    EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& t) {
        return t.rfind("Unable to read the embedded scanner software version: ", 0) == 0;
    }));
}

TEST_F(CastFirmwareTest, RejectionWithOldScannerSoftwareOnlyDenies) {
    // The cast's own version fits, so the old scanner software alone causes the offer. Rejecting
    // it must not lead to a compatible signal.
    model_.onCastVersion(QStringLiteral("3.0"));
    model_.checkCastFirmware(QStringLiteral("c"), oldScanner);
    ASSERT_TRUE(test::processUntil([&] { return infoRequests_.count() >= 1; }));
    model_.onUpdateInfo(https, md5);
    ASSERT_TRUE(test::processUntil([&] { return model_.askForUpdate(); }));
    emit model_.userRejectedUpdate();
    ASSERT_TRUE(test::processUntil([&] { return denied_.count() == 1; }));
    EXPECT_EQ(compatible_.count(), 0);
}

TEST_F(CastFirmwareTest, OfflineWithoutExpectedVersion) {
    test::LogRecords warnings(log::Level::warn);
    online_.set(false);
    // No expected cast version was given, and none can be fetched offline. The scanner versions
    // fit, so the check passes with a warning.
    model_.checkCastFirmware(QStringLiteral("c"), fitting);
    ASSERT_TRUE(test::processUntil([&] { return compatible_.count() == 1; }));
    EXPECT_TRUE(contains(warnings.texts(), "Could not fully verify cast compatibility as the "
                                           "expected cast version is not available"));
    EXPECT_EQ(needOnline_.count(), 0);

    // Scanner software that does not fit needs the Internet, and is not compatible.
    model_.checkCastFirmware(QStringLiteral("d"), oldScanner);
    ASSERT_TRUE(test::processUntil([&] { return needOnline_.count() == 1; }));
    // Still the one signal from the first cast; the second added none.
    EXPECT_EQ(compatible_.count(), 1);
}

TEST_F(CastFirmwareTest, UnansweredVersionRequestsRetry) {
    test::LogRecords warnings(log::Level::warn);
    model_.checkCastFirmware(QStringLiteral("c"), fitting);
    ASSERT_TRUE(test::processUntil([&] { return versionRequests_.count() >= 3; }));
    EXPECT_TRUE(
        contains(warnings.texts(),
                 "Timed out waiting for cast version. Assuming compatibility and retrying."));
    // Each timeout reports compatibility before asking again, so three requests imply at least two
    // reports.
    EXPECT_GE(compatible_.count(), 2);

    // Another cast's disconnection changes nothing; this one's stops the requests.
    model_.onCastDisconnected(QStringLiteral("other"));
    const int before = versionRequests_.count();
    ASSERT_TRUE(test::processUntil([&] { return versionRequests_.count() > before; }));
    model_.onCastDisconnected(QStringLiteral("c"));
    // Lets events already queued finish before the count is taken as the baseline.
    test::drainEvents();
    const int stopped = versionRequests_.count();
    ASSERT_TRUE(test::passTimersOf(5 * 20)); // five retry periods
    EXPECT_EQ(versionRequests_.count(), stopped);
    // A new check starts again from the beginning.
    model_.onCastVersion(QStringLiteral("3.0"));
    // Drops the reports from the earlier timeouts, so that the count below belongs to the new
    // check alone.
    compatible_.clear();
    model_.checkCastFirmware(QStringLiteral("c"), fitting);
    EXPECT_EQ(compatible_.count(), 1);
}

TEST_F(CastFirmwareTest, KnownVersionIsNotAnnouncedTwice) {
    QSignalSpy have(&model_, &CastFirmware::haveVersion);
    model_.onCastVersion(QStringLiteral("3.1"));
    model_.onCastVersion(QStringLiteral("3.1"));
    EXPECT_EQ(have.count(), 1);
    // Entering the check announces the stored version again.
    model_.checkCastFirmware(QStringLiteral("c"), fitting);
    ASSERT_TRUE(test::processUntil([&] { return have.count() == 2; }));
    // The expected version is already known, so the check has no need to request it.
    EXPECT_EQ(versionRequests_.count(), 0);
}

} // namespace
} // namespace qov::model

#include "CastFirmwareTest.moc"
