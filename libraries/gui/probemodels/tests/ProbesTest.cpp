/*
 * Drives a Probes model through its input properties and slots and checks what comes out: role
 * values, row signals, property signals and log texts. The fixture holds the inputs in
 * ProbesSources; a test usually fills them first, lets make() build the model on them, then feeds
 * scanner readings through onStatusChanged(). Rows are looked up by serial, because row numbers
 * shift when other rows go. Spies and signal logs are created after make(), so they see just what
 * the tested steps emit. The model and its sorted proxy both run under a model tester meanwhile.
 */
#include "gui/probemodels/Probes.h"

#include "core/testsupport/LogRecords.h"
#include "core/testsupport/ModelLog.h"
#include "gui/listmodel/AnimatedSortProxy.h"
#include "gui/probemodels/tests/BootFolder.h"
#include "resources/Resources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace qov::model {
namespace {

using R = ProbesRoles;
using S = ProbeState;
using probe::ConnectFor;

// The inputs of the model as settable properties, so a test can change one and let its signal
// reach the model. A null settings or cloud pointer is the starting state. The class has Q_OBJECT
// inside a .cpp file, which is why the moc output is included at the end.
class ProbesSources : public QObject {
    Q_OBJECT
public:
    PropertyQt<UserSettingsPtr> settings{this, &ProbesSources::settingsChanged, nullptr};
    PropertyQt<cloud::ProbesPtr> cloud{this, &ProbesSources::cloudChanged, nullptr};
    PropertyQt<bool> demoVisible{this, &ProbesSources::demoVisibleChanged, true};
    PropertyQt<bool> developer{this, &ProbesSources::developerChanged, false};
    // Serial and purpose travel in one property, so a single set() changes both and the model
    // never sees a new serial with the old purpose.
    PropertyQt<QString, ConnectFor> current{this, &ProbesSources::currentChanged, QString(),
                                            ConnectFor::control};
signals:
    void settingsChanged(UserSettingsPtr settings);
    void cloudChanged(cloud::ProbesPtr probes);
    void demoVisibleChanged(bool visible);
    void developerChanged(bool developer);
    void currentChanged(QString serial, probe::ConnectFor connectFor);
};

// A reading of a scanner in range: -60 gives 75 percent signal. Availability and listen policy
// keep their defaults, with which a listed scanner counts as available; tests override single
// fields afterwards.
probe::Status heard(const char* serial, const char* model = "L7") {
    probe::Status status;
    status.info.serial = QString::fromLatin1(serial);
    status.info.model = QString::fromLatin1(model);
    status.rssi = -60;
    status.batteryPercent = 50;
    status.temperatureDegree = 25;
    status.temperaturePercent = 20;
    return status;
}

// The braces fill the nested structs by position, so the order of the values must follow the order
// of the members.
cloud::ProbeInfo record(const char* serial, const char* model, const char* name = "",
                        int institution = 7) {
    return {0,
            QString::fromUtf8(name),
            institution,
            {0, QString::fromLatin1(serial), QString::fromLatin1(model)}};
}

// An empty vector gives a list without entries, which is a different input from the null pointer
// the property starts with.
cloud::ProbesPtr listOf(std::vector<cloud::ProbeInfo> records) {
    return std::make_shared<const std::vector<cloud::ProbeInfo>>(std::move(records));
}

// Makes a new pointer at each call, so two calls with the same model are equal in contents but not
// in address.
demo::DemosPtr demosOf(const char* model) {
    return std::make_shared<const std::vector<demo::DemoInfo>>(
        std::vector<demo::DemoInfo>{{QString::fromLatin1(model), QStringLiteral("app")}});
}

// The table of the test resource's gradient: level i is (100 - i, 155 + i, 0).
QColor levelColor(int level) {
    return QColor(100 - level, 155 + level, 0);
}

class ProbesTest : public ::testing::Test {
protected:
    // Runs ahead of the test body, so the resources are there before make() builds a model.
    void SetUp() override { resources::initialise(); }

    // Called before make() it sets the list the model starts with; called later it acts as a new
    // list arriving.
    void setCloud(std::vector<cloud::ProbeInfo> records) {
        sources.cloud.set(listOf(std::move(records)));
    }

    // The new model is built before the assignment destroys the former one. A test that calls this
    // repeatedly clears the testers first, as they watch the model about to be replaced.
    Probes& make(demo::DemosPtr demos = nullptr) {
        model = std::make_unique<Probes>(sources.settings, sources.cloud, sources.demoVisible,
                                         std::move(demos), sources.developer, sources.current);
        checks.push_back(test::checkModel(model.get()));
        checks.push_back(test::checkModel(model->sortedProxy()));
        return *model;
    }

    // Searches the unsorted source model, hidden rows included, and returns -1 when no row has the
    // serial.
    int rowOf(const QString& serial) const {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row).data(static_cast<int>(R::itemID)).toString() == serial) {
                return row;
            }
        }
        return -1;
    }

    QVariant value(const QString& serial, R role) const {
        const int row = rowOf(serial);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. A missing serial is reported and the lookup goes on with row -1.
        EXPECT_GE(row, 0) << serial.toStdString();
        return model->index(row).data(static_cast<int>(role));
    }

    // The state as the roles tell it.
    S stateOf(const QString& serial) const {
        const auto is = [&](R role) { return value(serial, role).toBool(); };
        if (!is(R::shown)) {
            return S::hidden;
        }
        if (is(R::isSelected)) {
            return S::selected;
        }
        if (is(R::listenable)) {
            return S::listenable;
        }
        if (is(R::inUse)) {
            return S::inUse;
        }
        if (!is(R::canActivate)) {
            return S::outOfRange;
        }
        return is(R::allowed) ? S::available : S::notAllowed;
    }

    // Reads through the proxy, so the names come in display order and rows that are filtered out
    // are absent.
    QStringList shownNames() const {
        QAbstractItemModel* view = model->sortedProxy();
        QStringList names;
        for (int row = 0; row < view->rowCount(); ++row) {
            names << view->index(row, 0).data(static_cast<int>(R::probeName)).toString();
        }
        return names;
    }

    // Members are destroyed in reverse order: the testers go before the model they watch, and the
    // model before the sources it was built on. Keep this order when adding fields.
    ProbesSources sources;
    std::unique_ptr<Probes> model;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> checks;
};

TEST_F(ProbesTest, ANewSerialIsAppendedAndAnUpdateReportsOnlyTheRolesThatChanged) {
    setCloud({record("A1", "L7", "North L7")});
    Probes& probes = make();
    // An entry names the row and, for changes, the numbers of the roles reported. take() also
    // empties the log, so the next check sees only later signals.
    test::SignalLog log(&probes);

    // A1 from the cloud list holds row 0, so the unknown serial lands in row 1. It gets a row
    // although it is not in the list.
    probes.onStatusChanged(heard("B2"));
    EXPECT_EQ(log.take(), QStringList{"insert 1"});
    probe::Status status = heard("B2");
    // Battery goes from 50 to 40 and nothing else differs, so a single role may be reported.
    // Sending the same status again must stay silent.
    status.batteryPercent = 40;
    probes.onStatusChanged(status);
    EXPECT_EQ(log.take(), QStringList{"change 1 [271]"});
    probes.onStatusChanged(status);
    EXPECT_EQ(log.take(), QStringList{});

    // The cloud scanner is heard: its model stays the cloud's, its readings arrive.
    probe::Status cloudScanner = heard("A1", "XX");
    probes.onStatusChanged(cloudScanner);
    // One signal carries all the roles touched by the first reading; a name or model role among
    // them would mean that "XX" had replaced the cloud's data.
    EXPECT_EQ(log.take(), QStringList{"change 0 [269,271,273,274,275]"});
    EXPECT_EQ(value("A1", R::modelName).toString(), "Sample linear 7.5 MHz");
    EXPECT_EQ(value("A1", R::probeName).toString(), "North L7");
    EXPECT_EQ(value("A1", R::institution).toInt(), 7);
    // Without a cloud record the serial serves as the name and the institution is -1.
    EXPECT_EQ(value("B2", R::probeName).toString(), "B2");
    EXPECT_EQ(value("B2", R::institution).toInt(), -1);
    EXPECT_EQ(value("B2", R::imageSource).toString(), "qrc:/probe/unknown_v1.png");
    EXPECT_EQ(probes.rowCount(), 2);
}

TEST_F(ProbesTest, ADemoScannerHasFixedReadingsAndNeedsItsModelInTheDemoList) {
    setCloud({record("QUORVELDEMO-C3", "C3")});
    Probes& probes = make();
    test::SignalLog log(&probes);
    const QString demo = QStringLiteral("QUORVELDEMO-C3");

    // The demo scanner was never heard, so these values cannot come from a reading.
    EXPECT_EQ(value(demo, R::batteryPercent).toInt(), 100);
    EXPECT_EQ(value(demo, R::temperatureDegree).toInt(), 30);
    EXPECT_EQ(value(demo, R::temperaturePercent).toInt(), 10);
    EXPECT_EQ(value(demo, R::signalPercent).toInt(), 100);
    EXPECT_TRUE(value(demo, R::isDemoScanner).toBool());
    // make() got no demo list, so the scanner is shown but not allowed.
    EXPECT_EQ(stateOf(demo), S::notAllowed);

    probes.onDemoInfoLoaded(demosOf("L7"));
    EXPECT_EQ(stateOf(demo), S::notAllowed);
    probes.onDemoInfoLoaded(demosOf("C3"));
    EXPECT_EQ(stateOf(demo), S::available);
    // This one entry covers both calls above: the L7 list does not match the scanner's model C3
    // and must emit nothing, and the C3 list changes the allowed role only.
    EXPECT_EQ(log.take(), QStringList{"change 0 [260]"});
    probes.onDemoInfoLoaded(demosOf("C3")); // equal contents: ignored
    EXPECT_EQ(log.take(), QStringList{});

    sources.demoVisible.set(false);
    EXPECT_EQ(stateOf(demo), S::hidden);
    // Hiding demo scanners withdraws the permission along with the visibility, hence two roles in
    // one signal.
    EXPECT_EQ(log.take(), QStringList{"change 0 [260,261]"});
}

TEST_F(ProbesTest, StatesFollowAvailabilityPolicyCloudAndDeveloperFlag) {
    // The cases pair the same reading with and without a cloud record. Availability 1 with policy
    // 2 is listenable even unlisted, while with policy 0 it is in use if listed and hidden if not.
    // A reading of 127 puts a listed scanner out of range even with availability 2. Serials
    // containing '|' are shown only with the developer flag, listenable or not.
    const struct {
        const char* serial;
        std::uint32_t availability;
        std::uint32_t policy;
        bool inCloud;
        bool developer;
        std::int16_t rssi;
        S expected;
    } cases[] = {
        {"C1", 1, 2, false, false, -60, S::listenable},
        {"C1", 1, 0, true, false, -60, S::inUse},
        {"C1", 1, 0, false, false, -60, S::hidden},
        {"C1", 1, 3, true, false, -60, S::listenable},
        {"C1", 2, 2, true, false, -60, S::inUse},
        {"C1", 2, 2, false, false, -60, S::hidden},
        {"C1", 0, 0, true, false, -60, S::available},
        {"C1", 0, 0, false, false, -60, S::hidden},
        {"C1", 2, 0, true, false, 127, S::outOfRange},
        {"10.0.0.5|bench", 0, 0, false, false, -60, S::hidden},
        {"10.0.0.5|bench", 0, 0, false, true, -60, S::available},
        {"10.0.0.5|bench", 1, 2, false, false, -60, S::hidden},
        {"10.0.0.5|bench", 1, 2, false, true, -60, S::listenable},
    };
    for (const auto& c : cases) {
        // Both inputs are set before make(), so the new model starts with them. Unlisted cases
        // pass a null list, not an empty one.
        sources.cloud.set(c.inCloud ? listOf({record(c.serial, "L7")}) : nullptr);
        sources.developer.set(c.developer);
        // The testers of the previous round must go before make() destroys the model they watch.
        checks.clear();
        make();
        probe::Status status = heard(c.serial);
        status.availability = c.availability;
        status.listenPolicy = c.policy;
        status.rssi = c.rssi;
        model->onStatusChanged(status);
        // Compared as integers so that a failure prints plain numbers; the streamed text names the
        // case.
        EXPECT_EQ(static_cast<int>(stateOf(status.info.serial)), static_cast<int>(c.expected))
            << c.serial << " availability " << c.availability << " policy " << c.policy
            << (c.inCloud ? " in cloud" : "") << (c.developer ? " developer" : "");
    }
}

TEST(ProbesSignalTest, SignalPercentFromRssi) {
    // Values from 127 up mean no signal. Below that the expected numbers fit (rssi + 90) * 2.5,
    // truncated and kept within 1 to 100: -60 gives 75, -51 gives 97.5 and so 97, -89 gives 2.5
    // and so 2, and -90 gives 0, raised to 1. A scanner in range thus never shows 0 percent.
    const struct {
        std::int16_t rssi;
        int percent;
    } cases[] = {{127, 0}, {200, 0},  {126, 100}, {-90, 1}, {-120, 1},
                 {-89, 2}, {-60, 75}, {-50, 100}, {-51, 97}};
    for (const auto& c : cases) {
        EXPECT_EQ(signalPercent(c.rssi), c.percent) << c.rssi;
    }
}

TEST_F(ProbesTest, UpdateHintComparesTheBootImageChecksumOfTheBoardsArchitecture) {
    test::BootFolder boot;
    const QByteArray md5 = "0123456789abcdef0123456789abcdef";
    // The checksum in the file ends at the zero byte; the text behind it must not spoil the
    // comparison.
    boot.writeMd5("boot64.md5", md5 + QByteArray(1, '\0') + "trailing");
    // The two files differ, so a case that reads the wrong one gets the wrong hint.
    boot.writeMd5("boot32.md5", "ffffffffffffffffffffffffffffffff");
    Probes& probes = make();
    const QString upToDate = "The scanner's software is up-to-date";
    const QString outdated = "The scanner's software needs to be updated";
    const QString unknown = "The scanner's software version is unknown";
    // The software text is a version, a comma and a checksum. Hardware 2.x is compared with
    // boot64.md5, 1.x and 0.x with boot32.md5: "0.9.0" carries the 64-bit checksum and is
    // therefore outdated. Major version 3, a hardware version with only two parts and an empty
    // software text all give the unknown hint.
    const struct {
        const char* hardware;
        QString software;
        QString hint;
    } cases[] = {
        {"2.1.0", "1.4.0-371," + md5, upToDate},
        {"2.1.0", "1.4.0-371,ffffffffffffffffffffffffffffffff", outdated},
        {"1.1.0", "1.4.0-371,ffffffffffffffffffffffffffffffff", upToDate},
        {"0.9.0", "1.4.0-371," + md5, outdated},
        {"3.0.0", "1.4.0-371," + md5, unknown},
        {"2.1", "1.4.0-371," + md5, unknown},
        {"2.1.0", "", unknown},
    };
    int n = 0;
    for (const auto& c : cases) {
        probe::Status status = heard("S");
        // A serial of its own for each case, S0 to S6, keeps a row from inheriting fields of the
        // case before.
        status.info.serial += QString::number(n++);
        status.info.hardware = QString::fromLatin1(c.hardware);
        status.info.software = c.software;
        probes.onStatusChanged(status);
        EXPECT_EQ(value(status.info.serial, R::needsUpdate).toString(), c.hint)
            << c.hardware << " " << c.software.toStdString();
    }
    // Read again at every evaluation.
    boot.writeMd5("boot64.md5", "00000000000000000000000000000000");
    // S0 was up to date a moment ago and has sent no new status; only the file changed. A cached
    // checksum would fail here.
    EXPECT_EQ(value("S0", R::needsUpdate).toString(), outdated);
}

TEST_F(ProbesTest, ConnectingChoosesThePurposeByState) {
    // Four listed scanners plus LISTEN, which is only heard, give one serial per state that
    // matters. AWAY is listed but never heard and so out of range.
    setCloud(
        {record("SEL", "L7"), record("AWAY", "L7"), record("FREE", "L7"), record("BUSY", "L7")});
    // The current scanner is held for listening, so connecting to it again must ask for listening,
    // not fall back to control.
    sources.current.set("SEL", ConnectFor::listen);
    Probes& probes = make();
    probes.onStatusChanged(heard("FREE"));
    probe::Status listen = heard("LISTEN");
    listen.availability = 1;
    listen.listenPolicy = 2;
    probes.onStatusChanged(listen);
    probe::Status busy = heard("BUSY");
    // With the default listen policy this availability gives the in-use state, which refuses a
    // connection.
    busy.availability = 2;
    probes.onStatusChanged(busy);

    QSignalSpy connects(&probes, &Probes::connectToProbe);
    QSignalSpy controls(&probes, &Probes::probeSelectedForControl);
    const test::LogRecords warnings(log::Level::warn);
    // An out-of-range scanner may still be tried, for control. A listenable one is joined for
    // listening, while a busy or missing one emits nothing and logs a warning.
    const struct {
        const char* serial;
        bool connects;
        ConnectFor purpose;
    } cases[] = {
        {"SEL", true, ConnectFor::listen},    {"AWAY", true, ConnectFor::control},
        {"FREE", true, ConnectFor::control},  {"LISTEN", true, ConnectFor::listen},
        {"BUSY", false, ConnectFor::control}, {"MISSING", false, ConnectFor::control},
    };
    for (const auto& c : cases) {
        // The spies live across the loop, so they are cleared to count one call at a time.
        connects.clear();
        controls.clear();
        probes.connectTo(QString::fromLatin1(c.serial));
        // Fatal on purpose: the lines below read the first recorded signal, which must exist.
        ASSERT_EQ(connects.count(), c.connects ? 1 : 0) << c.serial;
        if (c.connects) {
            EXPECT_EQ(connects.at(0).at(0).toString(), c.serial);
            EXPECT_EQ(connects.at(0).at(1).value<ConnectFor>(), c.purpose) << c.serial;
        }
        // The second signal accompanies control connections only; listening must not raise it.
        EXPECT_EQ(controls.count(), c.connects && c.purpose == ConnectFor::control ? 1 : 0)
            << c.serial;
    }
    EXPECT_EQ(warnings.texts(),
              (std::vector<std::string>{"Attempt to connect to unavailable probe BUSY",
                                        "Attempt to connect to missing probe MISSING"}));
    // connectTo() only emits requests. The current serial belongs to the input property and stays
    // as it was.
    EXPECT_EQ(probes.serial(), "SEL");
}

TEST_F(ProbesTest, ChangingThePurposeOfTheSameSerialOnlyReannounces) {
    setCloud({record("SEL", "C3", "Mine")});
    sources.current.set("SEL", ConnectFor::control);
    Probes& probes = make();
    // Created after make(), so the signals of the initial selection are not counted.
    QSignalSpy serials(&probes, &Probes::serialChanged);
    QSignalSpy activated(&probes, &Probes::probeActivated);
    QSignalSpy details(&probes, &Probes::newProbeDetails);

    // The serial stays and only the purpose changes, so the details are not published again;
    // probeActivated alone tells listeners about the new purpose.
    sources.current.set("SEL", ConnectFor::listen);
    EXPECT_EQ(serials.count(), 0);
    EXPECT_EQ(details.count(), 0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated.at(0).at(0).toString(), "SEL");
    EXPECT_EQ(activated.at(0).at(1).toString(), "C3");
    EXPECT_EQ(activated.at(0).at(2).value<ConnectFor>(), ConnectFor::listen);

    // Reselecting repeats the announcement with the purpose now in force, listen, not the one the
    // model started with.
    probes.onProbeReselected();
    ASSERT_EQ(activated.count(), 2);
    EXPECT_EQ(activated.at(1).at(0).toString(), "SEL");
    EXPECT_EQ(activated.at(1).at(2).value<ConnectFor>(), ConnectFor::listen);
}

TEST_F(ProbesTest, SelectionPublishesTheScannersDetails) {
    setCloud({record("SEL", "C3", "My C3", 9)});
    Probes& probes = make();
    // This scanner is not in the cloud list, so its row is hidden; it serves later as a current
    // scanner without a record.
    probe::Status other = heard("OTHER", "L7");
    probes.onStatusChanged(other);
    QSignalSpy details(&probes, &Probes::newProbeDetails);
    QSignalSpy serials(&probes, &Probes::serialChanged);
    const test::LogRecords infos(log::Level::info);

    probe::Status status = heard("SEL", "C3");
    status.info.hardware = "2.0.0";
    status.info.software = "1.4.2-371,0123";
    probes.onStatusChanged(status); // not the current serial yet: no details
    EXPECT_EQ(probes.friendlyName(), "");
    EXPECT_EQ(probes.batteryPercent(), -1);

    // The reading arrived before the selection, so the properties must be filled from the stored
    // row, without waiting for another status.
    sources.current.set("SEL", ConnectFor::control);
    EXPECT_EQ(serials.count(), 1);
    EXPECT_EQ(probes.serial(), "SEL");
    EXPECT_EQ(probes.friendlyName(), "My C3");
    EXPECT_EQ(probes.name(), "C3 curved");
    EXPECT_EQ(probes.model(), "C3");
    EXPECT_EQ(probes.institution(), 9);
    // Only the part of the software text before the comma is the version: "1.4.2-371,0123" gives
    // "1.4.2-371".
    EXPECT_EQ(probes.firmwareVersion(), "1.4.2-371");
    EXPECT_EQ(probes.hardwareVersion(), "2.0.0");
    EXPECT_EQ(probes.batteryPercent(), 50);
    EXPECT_EQ(probes.temperaturePercent(), 20);
    // The reading's 20 percent picks level 20, which is (80, 175, 0).
    EXPECT_EQ(probes.temperatureColor(), levelColor(20));
    EXPECT_EQ(stateOf("SEL"), S::selected);
    ASSERT_EQ(details.count(), 1);
    EXPECT_EQ(details.at(0), (QList<QVariant>{"SEL", "C3"}));

    sources.current.set("OTHER", ConnectFor::control); // hidden rows can be current too
    EXPECT_EQ(stateOf("SEL"), S::available);
    // The current scanner has no cloud record, so the serial stands in as its friendly name.
    EXPECT_EQ(probes.friendlyName(), "OTHER");
    EXPECT_EQ(probes.name(), "L7 linear");
    EXPECT_EQ(probes.institution(), -1);
    // An empty serial deselects: texts become empty, the battery goes to -1 and the colour returns
    // to that of level 0.
    sources.current.set("", ConnectFor::control);
    EXPECT_EQ(probes.model(), "");
    EXPECT_EQ(probes.batteryPercent(), -1);
    EXPECT_EQ(probes.temperatureColor(), levelColor(0));
    // One announcement per change of the current serial, the deselection included, which sends two
    // empty strings.
    ASSERT_EQ(details.count(), 3);
    EXPECT_EQ(details.at(2), (QList<QVariant>{"", ""}));
    EXPECT_EQ(infos.texts(), (std::vector<std::string>{"Selected probe SEL (model C3)",
                                                       "Selected probe OTHER (model L7)",
                                                       "Probe has been deselected"}));
}

TEST_F(ProbesTest, WifiStatusUpdatesTheSelectedScannerAndItsColour) {
    setCloud({record("SEL", "C3")});
    // Selected before make(), so the spies below start at zero with the scanner already current.
    sources.current.set("SEL", ConnectFor::control);
    Probes& probes = make();
    test::SignalLog log(&probes);
    QSignalSpy degrees(&probes, &Probes::temperatureDegreeChanged);
    QSignalSpy percents(&probes, &Probes::temperaturePercentChanged);
    QSignalSpy colors(&probes, &Probes::temperatureColorChanged);

    // The scanner has no earlier reading, so all four roles change at once. The degrees are cut to
    // whole numbers: 31.7 becomes 31.
    probes.onWifiStatus(80, true, 40, 31.7);
    EXPECT_EQ(probes.batteryPercent(), 80);
    EXPECT_TRUE(probes.batteryCharging());
    EXPECT_EQ(probes.temperatureDegree(), 31);
    EXPECT_EQ(probes.temperatureColor(), levelColor(40));
    EXPECT_EQ(log.take(), QStringList{"change 0 [271,272,273,274]"});
    EXPECT_EQ(value("SEL", R::temperatureDegree).toInt(), 31);

    // The same level again: only the degrees move.
    probes.onWifiStatus(80, true, 40, -2.7);
    // Truncated towards zero, so -2.7 gives -2; rounding down would give -3.
    EXPECT_EQ(probes.temperatureDegree(), -2);
    EXPECT_EQ(degrees.count(), 2);
    EXPECT_EQ(percents.count(), 1);
    EXPECT_EQ(colors.count(), 1);
    EXPECT_EQ(log.take(), QStringList{"change 0 [273]"});

    // Percentages outside 0 to 100 pick the nearest end of the colour table, but the percentage
    // itself is published unclamped.
    const struct {
        int percent;
        QColor color;
    } levels[] = {{140, levelColor(100)}, {100, levelColor(100)}, {-3, levelColor(0)}};
    for (const auto& level : levels) {
        probes.onWifiStatus(80, true, level.percent, 20.0);
        EXPECT_EQ(probes.temperatureColor(), level.color) << level.percent;
        EXPECT_EQ(probes.temperaturePercent(), level.percent);
    }
    // 140 and 100 share the top colour: the level moves, the colour is not re-announced.
    EXPECT_EQ(colors.count(), 3);

    // A reading that is no number is no reading, never an undefined conversion.
    probes.onWifiStatus(80, true, -3, std::numeric_limits<double>::quiet_NaN());
    // The loop left the degrees at 20, so -1 proves that the old reading was replaced and not
    // merely kept.
    EXPECT_EQ(probes.temperatureDegree(), -1);
    EXPECT_EQ(value("SEL", R::temperatureDegree).toInt(), -1);
}

TEST_F(ProbesTest, WifiStatusWithoutACurrentSerialDoesNothing) {
    setCloud({record("A", "C3")});
    Probes& probes = make();
    QSignalSpy batteries(&probes, &Probes::batteryPercentChanged);
    test::SignalLog log(&probes);
    // The list has a row, but without a current serial there is no scanner to credit the reading
    // to, so neither row nor property may change.
    probes.onWifiStatus(80, true, 40, 31.0);
    EXPECT_EQ(batteries.count(), 0);
    EXPECT_EQ(log.take(), QStringList{});

    // A current serial without a row still updates the properties.
    sources.current.set("ELSEWHERE", ConnectFor::control);
    probes.onWifiStatus(80, true, 40, 31.0);
    EXPECT_EQ(probes.batteryPercent(), 80);
    EXPECT_EQ(log.take(), QStringList{});
}

TEST_F(ProbesTest, SearchMatchesTheTypedTextLiterallyIgnoringCase) {
    setCloud({record("A", "C3", "Probe (A)"), record("B", "C3", "probe b"),
              record("C", "C3", "Other.x")});
    Probes& probes = make();
    // The texts would behave differently as regular expressions: "(a" is not a valid one, and "."
    // and ".*" would match all three names. Taken literally, "." finds only "Other.x" and ".*"
    // finds nothing. An empty text lifts the filter.
    const struct {
        const char* text;
        QStringList names;
    } cases[] = {
        {"(a", {"Probe (A)"}},
        {"PROBE", {"Probe (A)", "probe b"}},
        {".", {"Other.x"}},
        {".*", {}},
        {"", {"Probe (A)", "probe b", "Other.x"}},
    };
    for (const auto& c : cases) {
        probes.probeSearchString(QString::fromLatin1(c.text));
        QStringList names = shownNames();
        // Both lists are sorted because this test is about which names remain, not about their
        // order.
        names.sort();
        QStringList expected = c.names;
        expected.sort();
        EXPECT_EQ(names, expected) << c.text;
    }
}

TEST_F(ProbesTest, TheViewShowsSelectedThenAllowedThenHeardThenRecentlyUsed) {
    // Taken once so that the usage times keep exact distances from each other.
    const QDateTime now = QDateTime::currentDateTime();
    auto settings = std::make_shared<user::Settings>();
    // AWAY has the most recent use but is never heard, which shows that being heard outranks
    // recent use.
    settings->probeUsage = {{"OLD", now.addDays(-1), boost::none},
                            {"NEW", now.addSecs(-3600), boost::none},
                            {"AWAY", now.addSecs(-60), boost::none}};
    sources.settings.set(settings);
    // Listed in an order unlike the expected one, so a view that merely kept the source order
    // would fail.
    setCloud({record("AWAY", "C3"), record("OLD", "C3"), record("NEVER", "C3"), record("NEW", "C3"),
              record("QUORVELDEMO-1", "C3"), record("SEL", "C3")});
    sources.current.set("SEL", ConnectFor::control);
    Probes& probes = make();
    probes.onStatusChanged(heard("OLD"));
    probes.onStatusChanged(heard("NEVER"));
    probes.onStatusChanged(heard("NEW"));
    probes.onStatusChanged(heard("HIDDEN")); // not in the cloud list
    probes.resort();
    // SEL leads as the selected one. NEW, OLD and NEVER are heard and follow by last use, one
    // hour, one day and none. AWAY was not heard, and the demo scanner comes last because no demo
    // list allows it. HIDDEN is filtered out.
    EXPECT_EQ(shownNames(), (QStringList{"SEL", "NEW", "OLD", "NEVER", "AWAY", "QUORVELDEMO-1"}));
    EXPECT_TRUE(probes.sortedProxy()->isSorted());
    EXPECT_EQ(value("NEW", R::noteText).toString(), "Last used 1 hour(s) ago");
    EXPECT_EQ(probes.sortedFiltered().value<QObject*>(), probes.sortedProxy());
}

TEST_F(ProbesTest, UserSettingsRefreshTheTimesOfLastUse) {
    setCloud({record("A", "C3"), record("B", "C3")});
    Probes& probes = make();
    test::SignalLog log(&probes);
    EXPECT_EQ(value("A", R::noteText).toString(), "Never used");
    auto settings = std::make_shared<user::Settings>();
    const QDateTime used = QDateTime::currentDateTime().addDays(-3);
    // Two uses of the same serial, 3 and 8 days ago: the later one must win. B has no entry, so
    // its row must not be reported.
    settings->probeUsage = {{"A", used, boost::none}, {"A", used.addDays(-5), boost::none}};
    sources.settings.set(settings);
    EXPECT_EQ(log.take(), QStringList{"change 0 [262,263]"});
    EXPECT_EQ(value("A", R::dateTime).toDateTime(), used);
    EXPECT_EQ(value("A", R::noteText).toString(), "Last used 3 day(s) ago");
}

TEST_F(ProbesTest, ANewCloudListMergesAddsAndDropsUnheardOrDemoScanners) {
    // Rows before the new list: A 0, B 1, the demo scanner 2, then X 3 and Y 4 as they are heard.
    setCloud({record("A", "L7", "North", 7), record("B", "C3"), record("QUORVELDEMO-1", "C3")});
    Probes& probes = make();
    probes.onStatusChanged(heard("A"));
    probes.onStatusChanged(heard("X")); // heard, not listed
    probe::Status gone = heard("Y");
    // A status with 127 makes Y count as not heard, although it did report.
    gone.rssi = 127;
    probes.onStatusChanged(gone);
    EXPECT_EQ(probes.nonInstitutionProbeCount(), 2);
    QSignalSpy counts(&probes, &Probes::nonInstitutionProbeCountChanged);
    test::SignalLog log(&probes);

    sources.cloud.set(listOf({record("A", "C3", "South", 9), record("C", "L7")}));
    // C is appended as row 5 before anything is removed. Then B goes from row 1, the demo scanner,
    // which moved up, also from row 1, and Y from row 2 of the remaining A, X, Y, C. The merged
    // data of A is reported last.
    EXPECT_EQ(log.take(), (QStringList{"insert 5", "remove 1", "remove 1", "remove 2",
                                       "change 0 [257,266,267,277]"}));
    EXPECT_EQ(value("A", R::probeName).toString(), "South");
    EXPECT_EQ(value("A", R::modelName).toString(), "Sample curved 3.5 MHz");
    EXPECT_EQ(value("A", R::institution).toInt(), 9);
    // X keeps its row because it is still heard, but hidden, as the new list lacks it.
    EXPECT_EQ(stateOf("X"), S::hidden);
    EXPECT_EQ(stateOf("C"), S::outOfRange);
    EXPECT_EQ(probes.nonInstitutionProbeCount(), 1);
    // The count falls from 2 to 1 and is announced once, after the whole merge.
    EXPECT_EQ(counts.count(), 1);
}

TEST_F(ProbesTest, TestScannerListRemovesTheTestScannersItLacks) {
    // Test scanners are shown only with this flag, so without it the state checks below would give
    // hidden.
    sources.developer.set(true);
    setCloud({record("A", "C3")});
    Probes& probes = make();
    probes.onStatusChanged(heard("1|one"));
    probes.onStatusChanged(heard("2|two"));
    EXPECT_EQ(stateOf("1|one"), S::available);
    // Test scanners are not counted here, although neither is in the cloud list.
    EXPECT_EQ(probes.nonInstitutionProbeCount(), 0);
    probes.onTestProbesSerials({"2|two"});
    EXPECT_EQ(rowOf("1|one"), -1);
    // The row of "2|two" moves from 2 to 1 when the one before it goes.
    EXPECT_EQ(rowOf("2|two"), 1);
    probes.onTestProbesSerials({});
    // An empty list removes the remaining test scanner but leaves A, which is not one.
    EXPECT_EQ(probes.rowCount(), 1);
}

} // namespace
} // namespace qov::model

#include "ProbesTest.moc"
