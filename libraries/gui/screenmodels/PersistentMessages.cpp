/*
 * Builds three text lines from stored values and keeps the model's rows in step with them. The
 * setters for displayed data store the value, rebuild the line that uses it and hand it to
 * `setText`, which notifies only about roles that differ. Doppler values come another way:
 * `newParameters` links the watchers to a parameter collection, and their callbacks store the
 * value and rebuild the status line. Rows are found by the fixed ids 0 to 2 that the constructor
 * assigns.
 */
#include "gui/screenmodels/PersistentMessages.h"

#include "core/log/Log.h"
#include "core/units/QuantityException.h"
#include "gui/system/Device.h"

#include <QCoreApplication>

namespace qov::model {

namespace {

QString translated(const char* text) {
    // The context string is part of the lookup key, so changing it detaches the existing
    // translations; a text without a translation comes back unchanged.
    return QCoreApplication::translate("persistentmessages", text);
}

/// Two significant digits, in the shortest of fixed and exponent form.
QString twoDigits(double value) {
    // For example, 12.4 gives "12", 0.75 stays "0.75" and 120 becomes "1.2e+02".
    return QStringLiteral("%1").arg(value, 0, 'g', 2);
}

} // namespace

PersistentMessages::PersistentMessages(process::OnScreenDisplays displayOptions,
                                       QString patientName, QString patientId,
                                       const PropertyQt<bool>& showVantelApiInfo, QString ipAddress,
                                       ushort listenPort, const PropertyQt<bool>& showDeveloperInfo,
                                       double frameRate, QString bluetoothStatus, int battery,
                                       int temperature, QObject* parent)
    : Vector(parent), displayOptions_(displayOptions), patientName_(std::move(patientName)),
      patientId_(std::move(patientId)), ipAddress_(std::move(ipAddress)), listenPort_(listenPort),
      bluetoothStatus_(std::move(bluetoothStatus)), frameRate_(frameRate), battery_(battery),
      temperature_(temperature) {
    // The slots are given by name as strings, so renaming one means changing it here too. Starting
    // visibility is read with `get()` below; a slot called before the rows exist would find no row
    // and do nothing.
    showVantelApiInfo.connect(this, "setShowVantelApiInfo", {"bool"});
    showDeveloperInfo.connect(this, "setShowDeveloperInfo", {"bool"});

    const Line address = addressLine();
    appendItem({0, address.text, address.disabled, showVantelApiInfo.get()});
    const Line patient = patientLine();
    appendItem({1, patient.text, patient.disabled, patientVisible()});
    appendItem({2, statusLine(), false, showDeveloperInfo.get()});

    // Makes a callback tied to one of the two frequency fields. `target` refers to a member, so
    // the reference stays valid after this outer lambda returns.
    const auto prf = [this](double& target) {
        return [this, &target](const Quantity& value) {
            try {
                target = value.valueIn(UnitType::kHz);
            } catch (const QuantityException& e) {
                QOV_LOG(error) << "Pulse repetition frequency without a frequency unit: "
                               << e.what();
                // Zero makes `statusLine` leave the frequency out instead of keeping the previous
                // value on screen.
                target = 0.0;
            }
            updateStatus();
        };
    };
    const auto flag = [this](bool& target) {
        return [this, &target](bool on) {
            target = on;
            updateStatus();
        };
    };
    watchers_.addNotifier("pwPrf", prf(pwPrf_));
    watchers_.addNotifier("cfiPrf", prf(cfiPrf_));
    watchers_.add("pwModeEnabled", flag(pwModeEnabled_));
    watchers_.add("cfiActivated", flag(cfiActivated_));
}

PersistentMessages::~PersistentMessages() = default;

QHash<int, QByteArray> PersistentMessages::roleNames() const {
    return {{messageRole, "message"}, {isDisabledRole, "isDisabled"}, {isVisibleRole, "isVisible"}};
}

QVariant PersistentMessages::roleData(const Message& item, int role) const {
    switch (role) {
    case messageRole:
        return item.message;
    case isDisabledRole:
        return item.isDisabled;
    case isVisibleRole:
        return item.isVisible;
    default:
        return {};
    }
}

PersistentMessages::Line PersistentMessages::addressLine() const {
    if (ipAddress_.isEmpty()) {
        return {translated("Scanner address not available"), true};
    }
    return {translated("IP: %1, Listen Port: %2").arg(ipAddress_).arg(listenPort_), false};
}

bool PersistentMessages::patientVisible() const {
    // One selected field is enough, even if its value is empty; the line then shows a placeholder.
    return displayOptions_.testFlag(process::OnScreenDisplay::patientName) ||
           displayOptions_.testFlag(process::OnScreenDisplay::patientId);
}

PersistentMessages::Line PersistentMessages::patientLine() const {
    const bool name = displayOptions_.testFlag(process::OnScreenDisplay::patientName);
    const bool id = displayOptions_.testFlag(process::OnScreenDisplay::patientId);
    const bool hasName = !patientName_.isEmpty();
    const bool hasId = !patientId_.isEmpty();
    // With both fields selected, "Ann" and "17" give "Ann (17)", and if only one is entered it
    // stands alone. With a single field selected, an empty value gives that field's placeholder
    // even when the other one is filled.
    if (name && id) {
        if (hasName && hasId) {
            // Both values go into one `arg` call, so a "%2" inside the name is not replaced by the
            // id.
            return {QStringLiteral("%1 (%2)").arg(patientName_, patientId_), false};
        }
        if (hasName || hasId) {
            return {hasName ? patientName_ : patientId_, false};
        }
        return {translated("Patient data not entered"), true};
    }
    if (name) {
        return hasName ? Line{patientName_, false}
                       : Line{translated("Patient name not entered"), true};
    }
    if (id) {
        return hasId ? Line{patientId_, false} : Line{translated("Patient ID not entered"), true};
    }
    // No field is selected, so the text is empty; `patientVisible` is false in the same case and
    // keeps the row hidden.
    return {};
}

QString PersistentMessages::statusLine() const {
    // Fahrenheit is cut to whole degrees, not rounded: 37 °C is 98.6 °F and shows as 98.
    const QString temperature =
        system::usesCelsius()
            ? QStringLiteral("%1°C").arg(temperature_)
            : QStringLiteral("%1°F").arg(static_cast<int>(temperature_ * 1.8 + 32));
    // When both modes are on, the `pwPrf_` value wins; with neither on, the exact 0.0 leaves the
    // suffix empty.
    const double prf = pwModeEnabled_ ? pwPrf_ : cfiActivated_ ? cfiPrf_ : 0.0;
    const QString suffix =
        prf == 0.0 ? QString() : QStringLiteral(", PRF: %1kHz").arg(twoDigits(prf));
    // Numbers are turned into text first so that one `arg` call can fill all places. Status "on",
    // battery 80, 37 °C, 12 Hz and 4 kHz give "BLE: on, Batt: 80%, Temp: 37°C, 12Hz, PRF: 4kHz".
    return translated("BLE: %1, Batt: %2%, Temp: %3, %4Hz%5")
        .arg(bluetoothStatus_, QString::number(battery_), temperature, twoDigits(frameRate_),
             suffix);
}

void PersistentMessages::setVisibility(int id, bool visible) {
    for (std::size_t row = 0; row < items.size(); ++row) {
        if (items[row].id == id) {
            if (items[row].isVisible != visible) {
                items[row].isVisible = visible;
                notifyChanged(static_cast<int>(row), {isVisibleRole});
            }
            return;
        }
    }
}

void PersistentMessages::setText(int id, const Line& line) {
    for (std::size_t row = 0; row < items.size(); ++row) {
        Message& item = items[row];
        if (item.id != id) {
            continue;
        }
        // Collects the changed roles so that a line changing both text and state, such as when a
        // first address arrives, causes one notification; an identical line causes none.
        QVector<int> roles;
        if (item.message != line.text) {
            item.message = line.text;
            roles.append(messageRole);
        }
        if (item.isDisabled != line.disabled) {
            item.isDisabled = line.disabled;
            roles.append(isDisabledRole);
        }
        if (!roles.isEmpty()) {
            notifyChanged(static_cast<int>(row), roles);
        }
        return;
    }
}

void PersistentMessages::updateStatus() {
    setText(2, {statusLine(), false});
}

void PersistentMessages::setDisplayOptions(qov::process::OnScreenDisplays options) {
    displayOptions_ = options;
    // When the last field is deselected, the row is hidden before its text becomes empty.
    setVisibility(1, patientVisible());
    setText(1, patientLine());
}

void PersistentMessages::setPatientName(QString name) {
    patientName_ = std::move(name);
    setText(1, patientLine());
}

void PersistentMessages::setPatientId(QString id) {
    patientId_ = std::move(id);
    setText(1, patientLine());
}

void PersistentMessages::setIpAddress(QString ip) {
    ipAddress_ = std::move(ip);
    setText(0, addressLine());
}

void PersistentMessages::setListenPort(ushort port) {
    listenPort_ = port;
    setText(0, addressLine());
}

void PersistentMessages::setBluetoothStatus(QString status) {
    bluetoothStatus_ = std::move(status);
    updateStatus();
}

void PersistentMessages::setFrameRate(double frameRate) {
    frameRate_ = frameRate;
    updateStatus();
}

void PersistentMessages::setBattery(int batt) {
    battery_ = batt;
    updateStatus();
}

void PersistentMessages::setTemperature(int temp) {
    temperature_ = temp;
    updateStatus();
}

void PersistentMessages::newParameters(qov::CollectionWrapper parameters) {
    // Shows nothing by itself: values reach the status line through the callbacks registered in
    // the constructor.
    watchers_.linkOrLog(parameters.collection, "persistent messages");
}

void PersistentMessages::setShowVantelApiInfo(bool en) {
    setVisibility(0, en);
}

void PersistentMessages::setShowDeveloperInfo(bool en) {
    // Touches only visibility. The status text is rebuilt while hidden too, so it is current when
    // the line appears.
    setVisibility(2, en);
}

} // namespace qov::model

#include "moc_PersistentMessages.cpp"
