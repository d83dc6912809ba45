/*
 * Keeps a list of made-up probe statuses as a Qt list model and mirrors it in the settings, four
 * keys to a row number. The address has no field of its own: it is the first part of the serial,
 * so a setter that alters the model or the listening state takes the address out first and
 * composes the serial anew. Field edits end in changed(), which announces and stores the row.
 * Removal rewrites the rows behind the gap, because loading stops at the first missing number.
 */
#include "gui/settingsmodels/ProbeEntries.h"

#include "core/log/Log.h"
#include "core/probe/Registry.h"

#include <algorithm>
#include <exception>

namespace qov::model {

namespace {

const char* const ipKey = "probe-ip-%1";
const char* const modelKey = "probe-model-%1";
const char* const listenKey = "probe-listen-%1";
const char* const batteryKey = "probe-battery-%1";

// Row 2 with the address pattern gives "probe-ip-2".
QString keyOf(const char* pattern, int row) {
    return QString(pattern).arg(row);
}

// The part before the first "|": "host|M|listen" gives "host", and an empty serial gives an empty
// address.
QString addressOf(const probe::Status& entry) {
    return entry.info.serial.section('|', 0, 0);
}

bool isListening(const probe::Status& entry) {
    return entry.availability == 1;
}

// Reads the model and the listening state from the entry, so both must be set before the call.
// Address "host" with no model and not listening gives "host||control".
void compose(probe::Status& entry, const QString& address) {
    entry.info.serial =
        QStringList{address, entry.info.model, isListening(entry) ? "listen" : "control"}.join('|');
}

// Leaves the serial as it was; the caller must compose it afterwards.
void setModelCode(probe::Status& entry, const QString& model) {
    entry.info.model = model;
    entry.info.firmware = model.contains("WZ") ? "2.0.0" : "1.0.0";
}

void setListening(probe::Status& entry, bool listen) {
    entry.availability = listen ? 1 : 0;
    entry.listenPolicy = listen ? 2 : 0;
}

// Clamps before narrowing: 300 becomes 100, where a bare cast to eight bits would give 44.
std::uint8_t batteryLevel(int level) {
    return static_cast<std::uint8_t>(std::clamp(level, 0, 100));
}

probe::Status makeEntry(const QString& address, const QString& model, bool listen, int battery) {
    probe::Status entry;
    setModelCode(entry, model);
    setListening(entry, listen);
    entry.batteryPercent = batteryLevel(battery);
    entry.temperatureDegree = -1;
    entry.temperaturePercent = -1;
    entry.rssi = -50;
    compose(entry, address);
    return entry;
}

} // namespace

Settings::ProbeEntries::ProbeEntries(QSettings& settings, QObject* parent, bool loadStored)
    : QAbstractListModel(parent), settings_(settings) {
    // Counts the stored rows passed, dropped ones included, so that comparing it with the list
    // size shows whether rows have to move.
    int stored = 0;
    for (; loadStored; ++stored) {
        const QString ip = keyOf(ipKey, stored);
        const QString model = keyOf(modelKey, stored);
        const QString battery = keyOf(batteryKey, stored);
        // The listen key is not required; without it the entry loads as not listening.
        if (!settings_.contains(ip) || !settings_.contains(model) || !settings_.contains(battery)) {
            break;
        }
        const QString address = settings_.value(ip).toString();
        if (address.contains('|')) {
            // As setIP refuses it: the serial joins its parts with "|".
            QOV_LOG(warn) << "test probes: dropping stored entry " << stored
                          << ": its address holds '|'";
            continue;
        }
        entries_.push_back(makeEntry(address, settings_.value(model).toString(),
                                     settings_.value(keyOf(listenKey, stored), false).toBool(),
                                     settings_.value(battery).toInt()));
    }
    // The keys mirror the list: the entries after a dropped one move up.
    const int count = static_cast<int>(entries_.size());
    // With three stored rows and row 1 dropped, count is 2: rows 0 and 1 are written again and the
    // keys of row 2 are removed. Without the removal the old last row would load twice at the next
    // start.
    if (count < stored) {
        for (int row = 0; row < count; ++row) {
            write(row);
        }
        for (int row = count; row < stored; ++row) {
            for (const char* key : {ipKey, modelKey, listenKey, batteryKey}) {
                settings_.remove(keyOf(key, row));
            }
        }
    }
    for (const QString& code : probe::modelNames()) {
        try {
            // Maps the name found for a code to the code itself. A lookup that throws costs only
            // that model, not the construction.
            models_[QString::fromStdString(probe::findModel(code).model)] = code;
        } catch (const std::exception& e) {
            QOV_LOG(warn) << "test probes: skipping model " << code.toStdString() << ": "
                          << e.what();
        }
    }
}

Settings::ProbeEntries::~ProbeEntries() = default;

int Settings::ProbeEntries::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

QVariant Settings::ProbeEntries::data(const QModelIndex& index, int role) const {
    if (index.column() != 0 || !isRow(index.row())) {
        return {};
    }
    const probe::Status& entry = entries_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ipRole:
        return addressOf(entry);
    case probeModelRole: {
        // The entry holds the code while the view wants the name, so the map is searched
        // backwards. A code the map lacks gives an invalid variant.
        const auto it = std::find_if(models_.begin(), models_.end(),
                                     [&](const auto& m) { return m.second == entry.info.model; });
        return it == models_.end() ? QVariant() : QVariant(it->first);
    }
    case listenRole:
        return isListening(entry);
    case batteryRole:
        return int(entry.batteryPercent);
    default:
        return {};
    }
}

QHash<int, QByteArray> Settings::ProbeEntries::roleNames() const {
    return {{ipRole, "ip"},
            {probeModelRole, "probeModel"},
            {listenRole, "listen"},
            {batteryRole, "battery"}};
}

bool Settings::ProbeEntries::setIP(int index, const QString& ip) {
    if (!isRow(index)) {
        return false;
    }
    if (ip.contains('|')) {
        // The serial joins its parts with "|"; such an address would break it apart.
        QOV_LOG(warn) << "test probes: refusing an address holding '|'";
        return false;
    }
    probe::Status& entry = entries_[static_cast<std::size_t>(index)];
    // An unchanged address counts as no change, so nothing is announced or written.
    if (ip == addressOf(entry)) {
        return false;
    }
    compose(entry, ip);
    changed(index, ipRole);
    return true;
}

bool Settings::ProbeEntries::setModel(int index, const QString& model) {
    const auto it = models_.find(model);
    if (!isRow(index) || it == models_.end()) {
        return false;
    }
    probe::Status& entry = entries_[static_cast<std::size_t>(index)];
    if (it->second == entry.info.model) {
        return false;
    }
    // Must be taken before compose() replaces the serial, the only place that holds the address.
    const QString address = addressOf(entry);
    setModelCode(entry, it->second);
    compose(entry, address);
    changed(index, probeModelRole);
    return true;
}

// The mode is part of the serial, so the entry can no longer be found under its former serial.
bool Settings::ProbeEntries::toggleListen(int index) {
    if (!isRow(index)) {
        return false;
    }
    probe::Status& entry = entries_[static_cast<std::size_t>(index)];
    const QString address = addressOf(entry);
    setListening(entry, !isListening(entry));
    compose(entry, address);
    changed(index, listenRole);
    return true;
}

bool Settings::ProbeEntries::setBattery(int index, int level) {
    if (!isRow(index)) {
        return false;
    }
    probe::Status& entry = entries_[static_cast<std::size_t>(index)];
    // The clamped level is compared: asking for 150 on an entry at 100 changes nothing.
    const std::uint8_t battery = batteryLevel(level);
    if (battery == entry.batteryPercent) {
        return false;
    }
    entry.batteryPercent = battery;
    changed(index, batteryRole);
    return true;
}

bool Settings::ProbeEntries::remove(int index) {
    if (!isRow(index)) {
        return false;
    }
    beginRemoveRows(QModelIndex(), index, index);
    entries_.erase(entries_.begin() + index);
    endRemoveRows();
    // The count after the erase is also the number of the former last row. Removing row 1 of four
    // rewrites rows 1 and 2, then removes the keys of row 3.
    const int count = static_cast<int>(entries_.size());
    for (int row = index; row < count; ++row) {
        write(row);
    }
    for (const char* key : {ipKey, modelKey, listenKey, batteryKey}) {
        settings_.remove(keyOf(key, count));
    }
    return true;
}

void Settings::ProbeEntries::add() {
    const int row = static_cast<int>(entries_.size());
    beginInsertRows(QModelIndex(), row, row);
    // A new entry has the serial "||control" until it is edited, so several blank entries share
    // one serial.
    entries_.push_back(makeEntry(QString(), QString(), false, 0));
    endInsertRows();
    write(row);
}

QStringList Settings::ProbeEntries::serials() const {
    QStringList result;
    for (const probe::Status& entry : entries_) {
        result << entry.info.serial;
    }
    return result;
}

// With equal serials the first entry in the list is returned.
probe::Status Settings::ProbeEntries::status(const QString& serial) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const probe::Status& e) { return e.info.serial == serial; });
    return it == entries_.end() ? probe::Status() : *it;
}

// Returns the map's keys, the names that setModel() accepts, in sorted order.
QStringList Settings::ProbeEntries::modelCodes() const {
    QStringList codes;
    for (const auto& model : models_) {
        codes << model.first;
    }
    return codes;
}

bool Settings::ProbeEntries::isRow(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
}

// The entry must already hold the new value: views read it back on the signal, and write() stores
// it from there.
void Settings::ProbeEntries::changed(int index, int role) {
    const QModelIndex at = this->index(index, 0);
    emit dataChanged(at, at, {role});
    write(index);
}

// The row must exist; it is not checked here. The model is stored as its code, not as the name
// shown.
void Settings::ProbeEntries::write(int row) const {
    const probe::Status& entry = entries_[static_cast<std::size_t>(row)];
    settings_.setValue(keyOf(ipKey, row), addressOf(entry));
    settings_.setValue(keyOf(modelKey, row), entry.info.model);
    settings_.setValue(keyOf(listenKey, row), isListening(entry));
    settings_.setValue(keyOf(batteryKey, row), int(entry.batteryPercent));
}

} // namespace qov::model
