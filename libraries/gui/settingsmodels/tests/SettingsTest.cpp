/*
 * Checks the settings object against real INI files: what it makes of stored text, what it writes
 * back, and which signals it sends on the way. A test hands raw file text to the fixture, which
 * writes it to a temporary folder, opens a QSettings on it and builds a Settings over that store.
 * The test then works through the setters and compares three things: the value held, the key in
 * the store and the signals seen. Damaged files, a full disk, live parameter collections and the
 * test-probe rows get the same treatment. File text has to be in place before the store opens,
 * because the settings take their values when they are built.
 */
#include "gui/settingsmodels/Settings.h"
#include "core/parameter/Collection.h"
#include "core/parameter/Parameter.h"
#include "core/testsupport/DamagedFiles.h"
#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"
#include "core/testsupport/SmallDisk.h"
#include "gui/cloud/records/CloudUrl.h"
#include "gui/settingsmodels/ProbeEntries.h"
#include "gui/settingsmodels/SettingsDataModel.h"
#include "resources/Resources.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qov::model {
namespace {

using connectivity::Optimization;
using process::OnScreenDisplay;

/// An INI file in a temporary folder, written from text before the settings open it.
struct IniFile {
    // The text goes in as raw bytes, so a test can write damage that QSettings would never
    // produce. The local QFile closes when the constructor ends, which puts the bytes on disk
    // before open() can read them.
    explicit IniFile(const QByteArray& text = {}) {
        path = dir.filePath("settings.ini");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
    // Each call gives a new QSettings on the same path, owned by the caller. It must not outlive
    // this struct, whose temporary folder is deleted with it.
    std::unique_ptr<QSettings> open() const {
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    }
    QTemporaryDir dir;
    QString path;
};

// Holds one file, one store and one Settings at a time. A test that needs several starting texts
// calls make() again for each of them.
struct SettingsTest : ::testing::Test {
    void SetUp() override { resources::initialise(); }

    // Builds a fresh Settings over a file holding exactly this text. The reference it returns, and
    // the store behind it, last only until the next call, so a test must not keep the reference
    // across two calls. With no argument the file is empty and the defaults apply.
    Settings& make(const QByteArray& text = {}) {
        // The old settings and store go before their folder does.
        settings.reset();
        store.reset();
        file = std::make_unique<IniFile>(text);
        store = file->open();
        settings = std::make_unique<Settings>(*store);
        return *settings;
    }

    // The order of these three matters: members are destroyed from the last to the first, so the
    // settings go before the store they refer to, and the store before its folder.
    std::unique_ptr<IniFile> file;
    std::unique_ptr<QSettings> store;
    std::unique_ptr<Settings> settings;
};

// The curve has 25 points at steps of 0.04, from 0 up to 24 * 0.04 = 0.96, so 1.0 itself is not
// reached. The size is asserted first because the loop would otherwise index past a shorter list;
// that assertion leaves only this helper, and the calling test goes on.
void expectLinearCurve(const QVariantList& curve) {
    ASSERT_EQ(curve.size(), 25);
    for (int i = 0; i < 25; ++i) {
        EXPECT_NEAR(curve[i].toDouble(), 0.04 * i, 1e-12) << i;
    }
}

TEST_F(SettingsTest, EmptyAndUnreadableFilesGiveEveryDefault) {
    // A section header without its bracket makes QSettings report a format error; the key
    // after it must not be read.
    for (const QByteArray& text : {QByteArray(), QByteArray("[broken\nwifi%20direct=false\n")}) {
        // Recording starts before make(), since the error is logged while the settings are being
        // built.
        const test::LogRecords errors(log::Level::error);
        Settings& s = make(text);
        // Makes sure the damaged text really is an error to QSettings; without this the second
        // round could pass as just another empty file.
        if (!text.isEmpty()) {
            ASSERT_NE(store->status(), QSettings::NoError);
        }
        EXPECT_EQ(errors.texts().size(), text.isEmpty() ? 0u : 1u);
        EXPECT_TRUE(s.wifiDirect().get());
        EXPECT_EQ(s.listenPolicy().get(), comm::ListenPolicy::institution);
        EXPECT_EQ(s.exportFormat().get(), process::ExportFormat::jpeg);
        EXPECT_EQ(s.buttonUp().get(), comm::Button::userDefined);
        EXPECT_EQ(s.buttonDownHold().get(), comm::ButtonHold::shutdown);
        EXPECT_EQ(s.buttonUpUser1().get(), driver::UserFunction::captureImage);
        EXPECT_EQ(s.retrospectiveCineLengthSecs().get(), 20);
        EXPECT_EQ(s.purgeTimeInterval(), 864000);
        // 31 is 1 + 2 + 4 + 8 + 16, all five overlay flags on, while the display options below
        // start with depth alone, flag 1.
        EXPECT_EQ(int(s.overlayOptions()), 31);
        EXPECT_EQ(int(s.displayOptions()), 1);
        EXPECT_EQ(int(s.headerDemographics()), 0);
        EXPECT_TRUE(s.performanceMode());
        // The middle position 0.5 stands for an exponent of 1.0, which is why the default curve is
        // a straight line.
        EXPECT_DOUBLE_EQ(s.gamma(), 0.5);
        expectLinearCurve(s.grayscale());
        EXPECT_EQ(s.probeEntries().rowCount(), 0);
        EXPECT_EQ(s.knownCloudEndpoints().size(), 3);
    }
}

// The next write keeps only what QSettings could read, so a file it cannot read wholly is
// copied beside first, and the log names the copy.
TEST_F(SettingsTest, UnreadableFilesAreKeptBesideBeforeAWrite) {
    // In the first case nothing usable is read, so the default true shows. In the other two the
    // setting sits on a line QSettings can still read, so the stored false comes through despite
    // the error.
    const struct {
        const char* name;
        QByteArray text;
        bool wifiDirect; ///< as read
    } cases[] = {
        {"broken section", "[broken\nwifi%20direct=false\n", true},
        {"unreadable line", "[General]\nwifi%20direct=false\n\x01 not a setting\nrssi=3\n", false},
        {"unreadable line in another section",
         "wifi%20direct=false\n[tools]\nnot a setting\nkept=1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::LogRecords errors(log::Level::error);
        Settings& s = make(c.text);
        EXPECT_EQ(s.wifiDirect().get(), c.wifiDirect);
        const QString copy = file->path + ".unreadable";
        // Status 2 is QSettings::FormatError. The wording depends on whether anything could be
        // read, and in these cases the wifiDirect column tells the two apart.
        const std::vector<std::string> expected = {
            "settings: cannot read " + file->path.toStdString() + " (status 2), " +
            (c.wifiDirect ? "using defaults" : "reading what it can") + "; a copy is kept as " +
            copy.toStdString()};
        EXPECT_EQ(errors.texts(), expected);
        // Flipping the value guarantees a real change, so the store has something to write, and
        // sync() then rewrites the damaged file. The copy must still hold the first bytes,
        // including the lines QSettings could not read.
        s.setWifiSearch(!s.wifiSearch().get());
        store->sync();
        QFile kept(copy);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.text);
    }

    // A second start over the same damage keeps no second copy; other damage gets one.
    const IniFile damaged("[broken\n");
    // Counts the starts and also serves as the number of seconds added to the file time, so the
    // three writes get three distinct times.
    int start = 0;
    // The first round makes the copy, the second has the same bytes and must add none, and the
    // third has one more byte, so it gets the name ending in -2.
    for (const char* extra : {"", "", "x"}) {
        {
            // The inner braces close the file before the store below opens it.
            QFile f(damaged.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("[broken\n") + extra);
            // QSettings reads a file again only when its size or time changed: the same bytes
            // written within one tick of the file system's clock would not be read again. The
            // time is set once the bytes are written, which sets it too.
            ASSERT_TRUE(f.flush());
            ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(++start),
                                      QFileDevice::FileModificationTime));
        }
        const auto reopened = damaged.open();
        const test::LogRecords errors(log::Level::error);
        Settings again(*reopened);
        // The damage is reported on every start, also on the second one, where no new copy is
        // made.
        ASSERT_EQ(errors.texts().size(), 1u);
    }
    EXPECT_TRUE(QFile::exists(damaged.path + ".unreadable"));
    EXPECT_TRUE(QFile::exists(damaged.path + ".unreadable-2"));
    EXPECT_FALSE(QFile::exists(damaged.path + ".unreadable-3"));
}

// On a full disk no copy can be kept: the log says so, and no empty copy takes the name.
// Once there is room, the next start keeps the whole copy.
TEST_F(SettingsTest, OnAFullDiskNoEmptyCopyIsKept) {
    const QTemporaryDir folder;
    // The settings file lives on this small disk, so the disk can be filled without touching the
    // real one.
    test::SmallDisk disk(folder.path());
    QOV_REQUIRE_SMALL_DISK(disk);
    const QString path = QDir(disk.folder()).filePath("settings.ini");
    const QByteArray damaged = "[broken\nwifi%20direct=false\n";
    const QString copy = path + ".unreadable";
    // Written anew before each start: QSettings reads a file again only when it changed.
    const auto damage = [&] {
        // WriteOnly truncates, so each call leaves exactly the damaged bytes, and the file closes
        // when the lambda returns.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(damaged);
    };
    // Plays one start of the program and returns the errors logged during it. The recorder is
    // local, so messages of an earlier start are not mixed in, and the settings are gone before
    // the store they use.
    const auto opened = [&] {
        const test::LogRecords errors(log::Level::error);
        QSettings stored(path, QSettings::IniFormat);
        const Settings settings(stored);
        return errors.texts();
    };
    // The file must be written while there is still room; filling the disk first would make this
    // write fail instead of the copy.
    damage();
    ASSERT_TRUE(disk.fill());
    EXPECT_EQ(opened(), std::vector<std::string>{"settings: cannot read " + path.toStdString() +
                                                 " (status 2), using defaults; no copy of it "
                                                 "could be kept"});
    // The settings file is the only one left in the folder: a copy that failed halfway must not
    // stay behind, or a later start could take it for a good one. The damaged file itself must
    // also be unchanged.
    EXPECT_EQ(QDir(disk.folder()).entryList(QDir::Files), QStringList{"settings.ini"});
    EXPECT_EQ(qov::test::fileBytes(path), damaged);

    // With room again, the same damage has to be copied under the plain .unreadable name, which
    // shows that the failed attempt did not use the name up.
    disk.release();
    damage();
    EXPECT_EQ(opened(), std::vector<std::string>{"settings: cannot read " + path.toStdString() +
                                                 " (status 2), using defaults; a copy is kept "
                                                 "as " +
                                                 copy.toStdString()});
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
}

TEST_F(SettingsTest, StoredValuesAreReadWithTheirTypesRulesAndChoices) {
    const struct {
        const char* stored;
        std::function<void(const Settings&)> check;
    } cases[] = {
        {"wifi%20optimization=debug",
         [](const Settings& s) { EXPECT_EQ(s.wifiOptimization().get(), Optimization::nextBand); }},
        {"wifi%20optimization=dfs",
         [](const Settings& s) { EXPECT_EQ(s.wifiOptimization().get(), Optimization::dfs); }},
        {"wifi%20optimization=nonsense",
         [](const Settings& s) { EXPECT_EQ(s.wifiOptimization().get(), Optimization::nextBand); }},
        {"listen%20policy=global",
         [](const Settings& s) { EXPECT_EQ(s.listenPolicy().get(), comm::ListenPolicy::global); }},
        {"wifi%20direct=false", [](const Settings& s) { EXPECT_FALSE(s.wifiDirect().get()); }},
        {"wifi%20direct=maybe", [](const Settings& s) { EXPECT_TRUE(s.wifiDirect().get()); }},
        {"wifi%20search=1", [](const Settings& s) { EXPECT_TRUE(s.wifiSearch().get()); }},
        {"direct%20to%20scanner=false",
         [](const Settings& s) { EXPECT_TRUE(s.autoConnect().get()); }},
        {"retrospectiveCineLengthSecs=5",
         [](const Settings& s) { EXPECT_EQ(s.retrospectiveCineLengthSecs().get(), 5); }},
        {"shutdowntimeout=abc",
         [](const Settings& s) { EXPECT_EQ(s.shutdownTimeout().get(), 15); }},
        {"stationarytimeout=-4",
         [](const Settings& s) { EXPECT_EQ(s.stationaryTimeout().get(), -4); }},
        {"total%20exam%20count=12",
         [](const Settings& s) { EXPECT_EQ(s.totalExamCount().get(), 12u); }},
        {"gamma=2.0", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.gamma(), 0.0); }},
        {"gamma=0.25", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.gamma(), 1.0); }},
        {"gamma=0", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.gamma(), 1.0); }},
        {"gamma=-3", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.gamma(), 1.0); }},
        {"gamma=nan", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.gamma(), 1.0); }},
        {"gamma=abc", [](const Settings& s) { EXPECT_DOUBLE_EQ(s.gamma(), 1.0); }},
        {"overlay%20options=@Invalid()",
         [](const Settings& s) { EXPECT_EQ(int(s.overlayOptions()), 1); }},
        {"display%20options=frame rate, battery, bogus",
         [](const Settings& s) { EXPECT_EQ(int(s.displayOptions()), 2 | 16); }},
        {"header%20demographics=patient name, patient id",
         [](const Settings& s) {
             EXPECT_TRUE(s.isDemographicFieldEnabled(0));
             EXPECT_TRUE(s.isDemographicFieldEnabled(3));
             EXPECT_FALSE(s.isDemographicFieldEnabled(5));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Every case gets its own file and its own Settings, so no value carries over from the
        // case before.
        c.check(make(QByteArray("[General]\n") + c.stored + "\n"));
        // Checked for each case, but it matters most for the gamma ones: an exponent of nan, zero
        // or below must not put an infinity or a nan into the curve.
        for (const QVariant& value : settings->grayscale()) {
            EXPECT_TRUE(std::isfinite(value.toDouble()));
        }
    }
}

// The lists are reached as properties by name, the way QML finds them, so a renamed property fails
// here with a null model.
TEST_F(SettingsTest, ChoiceListsAndEndpoints) {
    Settings& s = make();
    const struct {
        const char* property;
        int rows;
        int firstValue;
        const char* firstText;
    } lists[] = {{"wifiOptimizations", 3, 0, "Quick Resolve"},
                 {"listenPolicyChoices", 4, 0, "Disabled"},
                 {"exportFormats", 4, 0, "DICOM"},
                 {"buttonUserFunctions", 18, 0, "Disabled"},
                 {"shutdownChoices", 19, 0, "Forever"},
                 {"bleScanChoices", 15, 0, "0"},
                 {"purgeTimeChoices", 7, -1, "Never"},
                 {"cineLengthChoices", 7, 30, "30"}};
    for (const auto& l : lists) {
        const auto* model = s.property(l.property).value<QAbstractListModel*>();
        ASSERT_NE(model, nullptr) << l.property;
        EXPECT_EQ(model->rowCount(), l.rows) << l.property;
        // Roles 257 and 258 are Qt::UserRole + 1 and + 2, the value and its text. The first row
        // matters beyond its looks, because coerce() falls back to it when a value is not in the
        // list.
        EXPECT_EQ(model->index(0, 0).data(257).toInt(), l.firstValue) << l.property;
        EXPECT_EQ(model->index(0, 0).data(258).toString(), l.firstText) << l.property;
    }
    const QStringList endpoints = s.knownCloudEndpoints();
    ASSERT_EQ(endpoints.size(), 3);
    EXPECT_EQ(endpoints[0], cloud::defaultCloudUrl().toString());
    for (int i = 1; i < 3; ++i) {
        // The .invalid top-level domain is reserved and never resolves, so these two entries
        // cannot reach a real server.
        EXPECT_TRUE(QUrl(endpoints[i]).host().endsWith(".invalid")) << endpoints[i].toStdString();
    }
}

TEST_F(SettingsTest, SettersEmitBeforeWritingAndOnlyOnChange) {
    Settings& s = make();
    QStringList seen;
    // The slot looks into the store while the signal is being sent. "signal 0 stored 0" therefore
    // means that the new value false was announced before its key was written.
    QObject::connect(&s, &Settings::wifiDirectChanged, [&](bool en) {
        seen << QString("signal %1 stored %2").arg(en).arg(store->contains("wifi direct"));
    });
    // True is already the default, so nothing is sent and no key appears.
    s.setWifiDirect(true);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(store->contains("wifi direct")) << "an unchanged value is not written";
    s.setWifiDirect(false);
    EXPECT_EQ(seen, QStringList{"signal 0 stored 0"});
    EXPECT_EQ(store->value("wifi direct"), QVariant(false));

    // This value is announced like the others but kept in memory only, so it leaves no key in the
    // store.
    QSignalSpy developer(&s, &Settings::showDeveloperInfoChanged);
    s.setShowDeveloperInfo(true);
    EXPECT_EQ(developer.count(), 1);
    EXPECT_FALSE(store->contains("show developer info"));

    // A length of 10 is turned into 20. The value is already 20 here, so nothing changes and
    // nothing is written; after 25 the same call is a real change and stores 20.
    s.setRetrospectiveCineLengthSecs(10);
    EXPECT_EQ(s.retrospectiveCineLengthSecs().get(), 20);
    EXPECT_FALSE(store->contains("retrospectiveCineLengthSecs"));
    s.setRetrospectiveCineLengthSecs(25);
    EXPECT_EQ(store->value("retrospectiveCineLengthSecs").toInt(), 25);
    s.setRetrospectiveCineLengthSecs(10);
    EXPECT_EQ(store->value("retrospectiveCineLengthSecs").toInt(), 20);

    // A refused timeout leaves the 15 in place, while 7 is accepted and written.
    s.setShutdownTimeout(-5);
    EXPECT_EQ(s.shutdownTimeout().get(), 15);
    s.setShutdownTimeout(7);
    EXPECT_EQ(store->value("shutdowntimeout").toInt(), 7);

    // Choices are stored by name and not by number, so reordering an enum does not change what a
    // stored file means. The left pedal uses the key "pedal function 1".
    s.setButtonDown(comm::Button::userDefined);
    EXPECT_EQ(store->value("button down").toString(), "user defined");
    s.setPedalFunctionLeft(driver::UserFunction::elastography);
    EXPECT_EQ(store->value("pedal function 1").toString(), "elastography");
}

TEST_F(SettingsTest, WifiOptimizationStaysInItsListAndWarnsForTheSlowSearch) {
    Settings& s = make("[General]\nwifi%20optimization=band search\n");
    QSignalSpy changed(&s, &Settings::wifiOptimizationChanged);
    QSignalSpy notified(&s, &Settings::notify);
    // Moving to dfs sends the change and one warning, whose text is the second signal argument.
    // Choosing it again sends neither.
    s.setWifiOptimization(Optimization::dfs);
    EXPECT_EQ(changed.count(), 1);
    ASSERT_EQ(notified.count(), 1);
    EXPECT_TRUE(notified.at(0).at(1).toString().startsWith("WARNING: Choosing this option"));
    s.setWifiOptimization(Optimization::dfs);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(notified.count(), 1);

    // Debug is not in the list and becomes nextBand, the first row. Coming from dfs that is a
    // change, so the count goes to 2; the second call compares nextBand with nextBand and stays
    // silent.
    s.setWifiOptimization(Optimization::debug);
    EXPECT_EQ(s.wifiOptimization().get(), Optimization::nextBand);
    EXPECT_EQ(store->value("wifi optimization").toString(), "next band");
    s.setWifiOptimization(Optimization::debug);
    EXPECT_EQ(changed.count(), 2) << "debug is the held first value again";
}

TEST_F(SettingsTest, GammaWritesItsExponentAndFollowsWithTheCurve) {
    Settings& s = make("[General]\ngamma=2.0\n");
    EXPECT_DOUBLE_EQ(s.userGamma(), 2.0);
    QSignalSpy gamma(&s, &Settings::gammaChanged);
    QSignalSpy curve(&s, &Settings::grayscaleChanged);
    // Slider and stored value run in opposite directions: the file's exponent 2.0 is position 0.0,
    // and position 0.5 writes exponent 1.0. The curve signal carries the new points, so a listener
    // need not ask for them.
    s.setGamma(0.5);
    EXPECT_EQ(gamma.count(), 1);
    EXPECT_DOUBLE_EQ(store->value("gamma").toDouble(), 1.0);
    ASSERT_EQ(curve.count(), 1);
    expectLinearCurve(curve.at(0).at(0).toList());
    s.setGamma(0.5);
    EXPECT_EQ(gamma.count(), 1);
    EXPECT_EQ(curve.count(), 1);
}

TEST_F(SettingsTest, OptionSetsChangeByFlagsAndStoreTheirNames) {
    Settings& s = make();
    QSignalSpy display(&s, &Settings::displayOptionsChanged);
    QSignalSpy depth(&s, &Settings::showDepthChanged);
    QSignalSpy frameRate(&s, &Settings::showFrameRateChanged);
    // Depth, 1, is on by default, so adding frame rate, 2, gives 3. Both per-flag signals are sent
    // with their current state, even though depth did not change.
    s.setDisplayOptions(int(OnScreenDisplay::frameRate), true);
    ASSERT_EQ(display.count(), 1);
    EXPECT_EQ(int(s.displayOptions()), 3);
    EXPECT_EQ(depth.count(), 1);
    EXPECT_TRUE(depth.at(0).at(0).toBool());
    EXPECT_EQ(frameRate.count(), 1);
    EXPECT_TRUE(frameRate.at(0).at(0).toBool());
    EXPECT_EQ(store->value("display options").toStringList(), (QStringList{"depth", "frame rate"}));
    s.setDisplayOptions(int(OnScreenDisplay::frameRate), true);
    EXPECT_EQ(display.count(), 1);

    // Clearing flag 1 takes 31 to 30, and the four names left are stored in flag order.
    s.setOverlayOptions(1, false);
    EXPECT_FALSE(s.overlayOptionsEnabled(1));
    EXPECT_TRUE(s.overlayOptionsEnabled(2 | 4));
    EXPECT_EQ(store->value("overlay options").toStringList(),
              (QStringList{"annotations", "pictograms", "measure tools", "measure values"}));
    // One call can clear several flags: 2 + 4 + 8 + 16 is the whole 30 that was left, so the set
    // becomes 0.
    s.setOverlayOptions(2 | 4 | 8 | 16, false);
    EXPECT_EQ(int(s.overlayOptions()), 0);
    store->sync();
    Settings reread(*file->open());
    EXPECT_EQ(int(reread.overlayOptions()), 1) << "scales is back after every start";
}

TEST_F(SettingsTest, FeedbackAndCountSettersWriteOnEveryCall) {
    Settings& s = make();
    QSignalSpy suppressed(&s, &Settings::userFeedbackSuppressedChanged);
    s.setUserFeedbackSuppressed(true);
    // The key is removed behind the settings' back. The second call brings it back although the
    // value is the same, but sends no second signal.
    store->remove("userfeedback/suppressed");
    s.setUserFeedbackSuppressed(true);
    EXPECT_EQ(suppressed.count(), 1);
    EXPECT_TRUE(store->contains("userfeedback/suppressed"));

    s.increaseTotalExamCount();
    s.increaseTotalExamCount();
    EXPECT_EQ(s.totalExamCountValue(), 2u);
    EXPECT_EQ(store->value("total exam count").toUInt(), 2u);

    s.addKnownQuorvelCast("cast-1");
    EXPECT_EQ(s.knownQuorvelCast(), "cast-1");
    // The argument is not compared with the held name: any text clears it.
    s.removeKnownQuorvelCast("anything");
    EXPECT_EQ(s.knownQuorvelCast(), QString());
    s.onUpdateKnownPedals({"a", "b"});
    EXPECT_EQ(s.knownPedals(), (QStringList{"a", "b"}));
}

TEST_F(SettingsTest, AcknowledgementsMergeHeadingsWithoutRegardToCase) {
    const QString text = make().acknowledgements();
    // The comparison is exact, down to the newlines and the blank after WIDGET, so a change to how
    // headings or bodies are wrapped shows up here.
    EXPECT_EQ(text, "<h2>Plain heading\nline 2\nplain body\n</h2><tt><pre>plain body\n</pre></tt>"
                    "<h2>WIDGET </h2><tt><pre>body of widget new\n</pre></tt>");
}

// std::get throws if the parameter holds something other than a Quantity, so a wrong type fails
// the test instead of reading as a number.
double userGammaOf(parameter::Collection& collection) {
    const auto& value = collection.parameter("user gamma")->value();
    return std::get<Quantity>(value).value;
}

TEST_F(SettingsTest, ScanOptionsReachLiveCollectionsOnly) {
    Settings& s = make();
    auto first = std::make_shared<parameter::Collection>([](auto) {});
    auto second = std::make_shared<parameter::Collection>([](auto) {});
    // The same collection is announced twice and an empty wrapper once; neither may disturb the
    // others. The default position 0.5 arrives as exponent 1.0.
    s.newParameters(CollectionWrapper{first});
    s.newParameters(CollectionWrapper{first});
    s.newParameters(CollectionWrapper{second});
    s.newParameters(CollectionWrapper{});
    EXPECT_DOUBLE_EQ(userGammaOf(*first), 1.0);

    // Position 0.0 is exponent 2.0, and one call must reach both collections. Position 1.0 below
    // is exponent 0.5.
    s.setGamma(0.0);
    EXPECT_DOUBLE_EQ(userGammaOf(*first), 2.0);
    EXPECT_DOUBLE_EQ(userGammaOf(*second), 2.0);

    // A collection that is gone is dropped, assignments and all, before the next refresh.
    first.reset();
    s.setGamma(1.0);
    EXPECT_DOUBLE_EQ(userGammaOf(*second), 0.5);
    s.setPerformanceMode(false);
    EXPECT_FALSE(s.scanOptions().performanceMode);
}

/// The test-probe list over its own settings file.
struct ProbeEntriesTest : SettingsTest {};

// Sorted, so that a comparison with a written list does not depend on the order in which the store
// returns its keys.
QStringList keysOf(const QSettings& store) {
    QStringList keys = store.allKeys();
    keys.sort();
    return keys;
}

TEST_F(ProbeEntriesTest, LoadsUpToTheFirstGapAndComposesSerials) {
    Settings& s = make("[General]\n"
                       "probe-ip-0=10.0.0.5\nprobe-model-0=J5WZ\nprobe-listen-0=true\n"
                       "probe-battery-0=300\n"
                       "probe-ip-2=10.0.0.7\nprobe-model-2=C3\nprobe-battery-2=5\n");
    auto& entries = s.probeEntries();
    // Loading counts up from 0 and stops at the first missing number. There is no entry 1, so
    // entry 2 is not loaded even though its keys are there.
    ASSERT_EQ(entries.rowCount(), 1);
    // A serial is address, model and mode joined by "|", and the status is looked up by it.
    // Toggling the mode therefore changes the serial as well, which is why both signals follow the
    // toggle below.
    const probe::Status status = s.probeStatus("10.0.0.5|J5WZ|listen");
    EXPECT_EQ(status.info.firmware, "2.0.0");
    EXPECT_EQ(status.listenPolicy, 2u);
    EXPECT_EQ(status.batteryPercent, 100) << "the battery is kept within 0..100";
    EXPECT_EQ(status.rssi, -50);
    EXPECT_FALSE(entries.index(0).data(Settings::ProbeEntries::probeModelRole).isValid());

    QSignalSpy serials(&s, &Settings::probeSerialsChanged);
    QSignalSpy statuses(&s, &Settings::statusChanged);
    EXPECT_TRUE(s.toggleProbeListen(0));
    EXPECT_EQ(s.probeSerials(), QStringList{"10.0.0.5|J5WZ|control"});
    EXPECT_EQ(serials.count(), 1);
    EXPECT_EQ(statuses.count(), 1);
    // Four refusals, none of which may send a signal: the battery is already 100 after 300 was cut
    // down, the model is unknown, the address holds "|", and row 3 does not exist.
    EXPECT_FALSE(s.setProbeBattery(0, 100));
    EXPECT_FALSE(s.setProbeModel(0, "NOPE"));
    EXPECT_FALSE(s.setProbeIP(0, "10.0.0.9|J5WZ|listen"));
    EXPECT_FALSE(s.setProbeIP(3, "10.0.0.9"));
    EXPECT_EQ(serials.count(), 1);
    // -20 is raised to 0 and counts as a change from 100, so it is accepted and written.
    EXPECT_TRUE(s.setProbeBattery(0, -20));
    EXPECT_EQ(store->value("probe-battery-0").toInt(), 0);
    EXPECT_EQ(serials.count(), 1) << "a battery change sends the status only";
    EXPECT_EQ(statuses.count(), 2);
}

// An address holding "|" would break its serial apart (setIP refuses one): such a stored
// entry is dropped with a warning and the rows after it move up, keys and all. Unknown or
// empty models and addresses stay, as a new row holds them.
TEST_F(ProbeEntriesTest, AStoredAddressThatBreaksTheSerialIsDropped) {
    const qov::test::LogRecords warn(log::Level::warn);
    Settings& s = make("[General]\n"
                       "probe-ip-0=10.0.0.5\nprobe-model-0=NOPE\nprobe-battery-0=1\n"
                       "probe-ip-1=10.0.0.6|C3|listen\nprobe-model-1=C3\nprobe-battery-1=2\n"
                       "probe-ip-2=\nprobe-model-2=\nprobe-listen-2=true\nprobe-battery-2=3\n");
    EXPECT_EQ(s.probeSerials(), (QStringList{"10.0.0.5|NOPE|control", "||listen"}));
    // Two rows with four keys each. The first entry had no listen key in the file, so loading must
    // also have filled that one in.
    EXPECT_EQ(keysOf(*store).size(), 8);
    EXPECT_FALSE(store->contains("probe-ip-2"));
    EXPECT_EQ(store->value("probe-ip-1").toString(), QString());
    EXPECT_TRUE(store->value("probe-listen-1").toBool());
    EXPECT_EQ(store->value("probe-battery-1").toInt(), 3);
    EXPECT_EQ(store->value("probe-model-0").toString(), "NOPE");
    // Searches for the message instead of comparing the whole list, so other warnings may be
    // logged as well. The number in the text is the entry's place in the file, before the rows
    // move up.
    const auto texts = warn.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "test probes: dropping stored entry 1: its address holds '|'"),
              texts.end());
}

TEST_F(ProbeEntriesTest, RowChangesKeepTheKeysInStep) {
    Settings& s = make();
    auto& entries = s.probeEntries();
    const auto tester = test::checkModel(&entries);
    test::SignalLog log(&entries);
    // A new row writes its four keys at once, with an empty address, so a reload finds it without
    // a gap.
    s.addProbe();
    EXPECT_EQ(keysOf(*store),
              (QStringList{"probe-battery-0", "probe-ip-0", "probe-listen-0", "probe-model-0"}));
    EXPECT_EQ(store->value("probe-ip-0").toString(), QString());
    s.addProbe();
    s.addProbe();
    for (int row = 0; row < 3; ++row) {
        EXPECT_TRUE(s.setProbeIP(row, QString("10.0.0.%1").arg(row)));
    }
    // first() on an empty list is undefined, so the test stops here if there are no models.
    ASSERT_FALSE(s.probeModels().isEmpty());
    EXPECT_TRUE(s.setProbeModel(2, s.probeModels().first()));
    EXPECT_EQ(entries.index(2).data(Settings::ProbeEntries::probeModelRole).toString(),
              s.probeModels().first());
    // Drops the records of the setup, so that the next take() shows the removal alone.
    log.take();

    // Rows 1 and 2 move to 0 and 1 with their addresses and models, and 12 keys become 8. Keys
    // left under number 2 would come back as a row once the list grew to reach them.
    EXPECT_TRUE(s.removeProbe(0));
    EXPECT_EQ(log.take(), QStringList{"remove 0"});
    EXPECT_EQ(keysOf(*store).size(), 8) << "the keys of the old last row are gone";
    EXPECT_FALSE(store->contains("probe-ip-2"));
    EXPECT_EQ(store->value("probe-ip-0").toString(), "10.0.0.1");
    EXPECT_EQ(store->value("probe-ip-1").toString(), "10.0.0.2");
    EXPECT_EQ(store->value("probe-model-1").toString(), s.probeModels().first());
    EXPECT_EQ(entries.index(1).data(Settings::ProbeEntries::ipRole).toString(), "10.0.0.2");
}

TEST(SettingsDataModel, CoercesToItsRows) {
    SettingsDataModel rows({{0, "a"}, {1, "b"}, {2, "c"}}, nullptr);
    const auto tester = test::checkModel(&rows);
    // 3 is not a row value, so the first row's 0 is returned, while 2 is kept. An empty list has
    // no first row and gives 0.
    EXPECT_EQ(rows.coerce(3), 0);
    EXPECT_EQ(rows.coerce(2), 2);
    EXPECT_EQ(rows.index(1).data(258).toString(), "b");
    EXPECT_EQ(rows.roleNames().value(257), "data");
    SettingsDataModel empty({}, nullptr);
    EXPECT_EQ(empty.coerce(5), 0);
}

} // namespace
} // namespace qov::model
