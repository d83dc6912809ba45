/*
 * Checks a model of three status lines: the scanner address, the patient, and the device state.
 * Setters, two boolean properties and linked parameter collections feed the model, and the tests
 * read the result back through its text, disabled and visible roles. Spies on dataChanged check
 * that updates name the affected roles and that unchanged values stay silent. Trouble with a
 * parameter collection must end up in the log while the status line goes on without its PRF part.
 */
#include "gui/screenmodels/PersistentMessages.h"

#include "core/testsupport/LogRecords.h"
#include "gui/parameter/tests/Support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using process::OnScreenDisplay;
using process::OnScreenDisplays;

// Owner for one boolean property, needed because the property reports changes through a signal of
// the object it is built with.
class Flag : public QObject {
    Q_OBJECT
public:
    explicit Flag(bool on) : value(this, &Flag::changed, on) {}
    PropertyQt<bool> value;
signals:
    void changed(bool on);
};

// The flags are declared before the model that is built on them, and the tester after it, so
// destruction runs tester, model, flags and nothing outlives what it refers to.
class PersistentMessagesTest : public ::testing::Test {
protected:
    QString text(int row) const {
        return messages.data(messages.index(row), PersistentMessages::messageRole).toString();
    }
    bool disabled(int row) const {
        return messages.data(messages.index(row), PersistentMessages::isDisabledRole).toBool();
    }
    bool visible(int row) const {
        return messages.data(messages.index(row), PersistentMessages::isVisibleRole).toBool();
    }

    Flag apiInfo{false};
    Flag developerInfo{true};
    PersistentMessages messages{
        {}, "Ann", "P-7", apiInfo.value, "10.0.0.2", 50, developerInfo.value, 19.6, "On", 80, 31};
    // In Fatal mode a broken model rule aborts the test program at once, with no expectation
    // needed in the test bodies.
    QAbstractItemModelTester tester{&messages,
                                    QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(PersistentMessagesTest, ThreeLinesWithTheirRoles) {
    ASSERT_EQ(messages.rowCount(), 3);
    EXPECT_EQ(text(0), "IP: 10.0.0.2, Listen Port: 50");
    EXPECT_FALSE(disabled(0));
    EXPECT_FALSE(visible(0));
    EXPECT_EQ(text(1), "");
    EXPECT_FALSE(visible(1));
    // The frame rate is shown with two significant digits, so 19.6 reads 20.
    EXPECT_EQ(text(2), "BLE: On, Batt: 80%, Temp: 31°C, 20Hz");
    EXPECT_TRUE(visible(2));
    EXPECT_FALSE(messages.data(messages.index(0), 260).isValid());
    EXPECT_EQ(messages.roleNames().value(258), "isDisabled");

    // Without an address the whole line is replaced, port included, and the line counts as
    // disabled.
    messages.setIpAddress("");
    EXPECT_EQ(text(0), "Scanner address not available");
    EXPECT_TRUE(disabled(0));
}

TEST_F(PersistentMessagesTest, PatientLine) {
    const OnScreenDisplays name = OnScreenDisplay::patientName;
    const OnScreenDisplays id = OnScreenDisplay::patientId;
    // With both items displayed, one missing value falls back to the other and the line stays
    // enabled; only when both are missing does the placeholder appear. With a single item
    // displayed, its absence alone disables the line, even if the other value is known.
    const struct {
        OnScreenDisplays shown;
        const char* name;
        const char* id;
        const char* text;
        bool disabled;
    } cases[] = {
        {{}, "Ann", "P-7", "", false},
        {name, "Ann", "", "Ann", false},
        {name, "", "P-7", "Patient name not entered", true},
        {id, "Ann", "P-7", "P-7", false},
        {id, "Ann", "", "Patient ID not entered", true},
        {name | id, "Ann", "P-7", "Ann (P-7)", false},
        {name | id, "Ann", "", "Ann", false},
        {name | id, "", "P-7", "P-7", false},
        {name | id, "", "", "Patient data not entered", true},
    };
    // The cases share one model, so each sets all three inputs to leave nothing over from the case
    // before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        messages.setPatientName(c.name);
        messages.setPatientId(c.id);
        messages.setDisplayOptions(c.shown);
        EXPECT_EQ(text(1), c.text);
        EXPECT_EQ(disabled(1), c.disabled);
        EXPECT_EQ(visible(1), c.shown != OnScreenDisplays());
    }
    QSignalSpy changed(&messages, &QAbstractItemModel::dataChanged);
    // The last case left the name empty, so this changes nothing and must send no signal.
    messages.setPatientName("");
    EXPECT_EQ(changed.count(), 0);
    // The line goes from the disabled placeholder to "Q", so text and disabled state both change,
    // and one signal has to carry both roles.
    messages.setPatientId("Q");
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][2].value<QVector<int>>(),
              (QVector<int>{PersistentMessages::messageRole, PersistentMessages::isDisabledRole}));
}

TEST_F(PersistentMessagesTest, VisibilityFollowsTheFlags) {
    QSignalSpy changed(&messages, &QAbstractItemModel::dataChanged);
    apiInfo.value.set(true);
    developerInfo.value.set(false);
    EXPECT_TRUE(visible(0));
    EXPECT_FALSE(visible(2));
    // One signal for each flag, naming the visibility role alone since the texts are untouched.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][2].value<QVector<int>>(), QVector<int>{PersistentMessages::isVisibleRole});
    // The slot is looked up by its text signature, so renaming it or changing its argument type
    // fails here.
    EXPECT_NE(messages.metaObject()->indexOfSlot("setShowVantelApiInfo(bool)"), -1);
}

TEST_F(PersistentMessagesTest, StatusLineNumbers) {
    // Two significant digits turn 120 into exponent form, while 7.5 below fits as it is.
    messages.setFrameRate(120);
    EXPECT_EQ(text(2), "BLE: On, Batt: 80%, Temp: 31°C, 1.2e+02Hz");
    messages.setFrameRate(7.5);
    messages.setBattery(5);
    messages.setTemperature(-3);
    messages.setBluetoothStatus("Off");
    EXPECT_EQ(text(2), "BLE: Off, Batt: 5%, Temp: -3°C, 7.5Hz");
}

TEST_F(PersistentMessagesTest, PulseRepetitionFrequencyOfTheLinkedCollection) {
    // PW is off and colour flow on, so cfiPrf is the value shown, converted from 2500 Hz to
    // 2.5kHz. The values are set before linking, so the model must read them when it links and not
    // wait for a change.
    parameter::test::CountingCollection first;
    first["pwModeEnabled"]->setValue(false);
    first["cfiActivated"]->setValue(true);
    first["pwPrf"]->setValue(Quantity(4, UnitType::kHz));
    first["cfiPrf"]->setValue(Quantity(2500, UnitType::Hz));
    messages.newParameters({first.collection});
    EXPECT_EQ(text(2), "BLE: On, Batt: 80%, Temp: 31°C, 20Hz, PRF: 2.5kHz");

    // A new collection relinks the watchers: its values count at once.
    parameter::test::CountingCollection second;
    // With both modes on, pwPrf wins: 6.5kHz is shown and not the 1kHz of cfiPrf.
    second["pwModeEnabled"]->setValue(true);
    second["cfiActivated"]->setValue(true);
    second["pwPrf"]->setValue(Quantity(6.5, UnitType::kHz));
    second["cfiPrf"]->setValue(Quantity(1, UnitType::kHz));
    messages.newParameters({second.collection});
    EXPECT_EQ(text(2), "BLE: On, Batt: 80%, Temp: 31°C, 20Hz, PRF: 6.5kHz");

    // A PRF without a frequency unit is logged and counts as none.
    parameter::test::CountingCollection third;
    third["pwModeEnabled"]->setValue(true);
    third["pwPrf"]->setValue(Quantity(3));
    // Created just before the call under test, so the single expected error belongs to linking
    // this collection.
    const test::LogRecords errors(log::Level::error);
    messages.newParameters({third.collection});
    EXPECT_EQ(text(2), "BLE: On, Batt: 80%, Temp: 31°C, 20Hz");
    EXPECT_EQ(errors.texts().size(), 1u);
}

TEST_F(PersistentMessagesTest, ACollectionItCannotFollowIsLoggedAndNeverThrown) {
    // A number where the PW flag belongs: the watchers cannot follow the collection.
    parameter::test::CountingCollection odd;
    odd["pwModeEnabled"]->setValue(Quantity(2));
    const test::LogRecords errors(log::Level::error);
    EXPECT_NO_THROW(messages.newParameters({odd.collection}));
    ASSERT_EQ(errors.texts().size(), 1u);
    // rfind with position 0 tests for a prefix: it returns 0 only if the message starts with that
    // text.
    EXPECT_EQ(errors.texts()[0].rfind("persistent messages: ", 0), 0u) << errors.texts()[0];
    EXPECT_EQ(text(2), "BLE: On, Batt: 80%, Temp: 31°C, 20Hz");
}

} // namespace
} // namespace qov::model

#include "PersistentMessagesTest.moc"
