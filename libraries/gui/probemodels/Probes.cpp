/*
 * Maintains the list of scanners offered to the user, merged from live status reports, the cloud
 * list, the demo list and the user's settings. A row's state is derived by stateOf from the row
 * and from shared inputs such as the selected serial, so slots that change one of those inputs go
 * over the rows again, and updateRow announces just the roles that differ. Views read the rows
 * through a chain of proxies that drops hidden rows, applies the search text and then sorts.
 * connectTo merely emits a request; the selection changes when setCurrentProbeSerial runs, and
 * refreshSelected then copies the selected row into the single-value properties.
 */
#include "gui/probemodels/Probes.h"

#include "core/log/Log.h"
#include "core/probe/ModelTable.h"
#include "core/probe/Serials.h"
#include "core/util/Architecture.h"
#include "core/util/BootMd5.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/listmodel/AnimatedSortProxy.h"
#include "gui/listmodel/ValueFilter.h"
#include "gui/probe/MetaTypes.h"
#include "gui/probemodels/TemperatureColors.h"
#include "gui/records/TimeTexts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <limits>
#include <utility>

namespace qov::model {
namespace {

using R = ProbesRoles;
using S = ProbeState;

// The result points into the list, so it is valid only while that list is alive and unchanged. A
// null list and an unknown serial both give nullptr, and the first record wins if a serial occurs
// twice.
const cloud::ProbeInfo* findRecord(const cloud::ProbesPtr& probes, const QString& serial) {
    if (!probes) {
        return nullptr;
    }
    const auto found =
        std::find_if(probes->begin(), probes->end(),
                     [&](const cloud::ProbeInfo& probe) { return probe.device.serial == serial; });
    return found == probes->end() ? nullptr : &*found;
}

// Lets the constructor know the selected scanner's model before any row exists; an unknown serial
// gives an empty string.
QString cloudModel(const cloud::ProbesPtr& probes, const QString& serial) {
    const cloud::ProbeInfo* record = findRecord(probes, serial);
    return record ? record->device.model : QString();
}

/// A scanner known only from the cloud list; demo scanners are always in range.
probe::Status statusOf(const cloud::ProbeInfo& record) {
    probe::Status status;
    status.info.model = record.device.model;
    status.info.serial = record.device.serial;
    // stateOf treats an rssi above 126 as out of range, so 127 marks a scanner that has not been
    // heard. A live status later replaces the value.
    status.rssi = 127;
    if (probe::isDemoSerial(record.device.serial)) {
        status.batteryPercent = 100;
        status.temperatureDegree = 30;
        status.temperaturePercent = 10;
        status.rssi = 0;
    }
    return status;
}

// The software text holds comma-separated fields: with "7.1,ab12", the second field "ab12" is
// compared with the boot MD5 for the scanner's architecture. Without a known architecture or a
// software text there is nothing to compare.
QString updateHint(const probe::Status& status) {
    const auto arch = version::archOfVersion(status.info.hardware);
    if (!arch || status.info.software.isEmpty()) {
        return QCoreApplication::translate("probes", "The scanner's software version is unknown");
    }
    const QByteArray bytes = version::readBootMd5(*arch);
    // Stops at the first zero byte, or at the array's end if there is none, so padding does not
    // enter the comparison.
    const QString md5 = QString::fromLatin1(
        bytes.constData(), static_cast<int>(qstrnlen(bytes.constData(), bytes.size())));
    return md5 == status.info.software.section(QLatin1Char(','), 1, 1)
               ? QCoreApplication::translate("probes", "The scanner's software is up-to-date")
               : QCoreApplication::translate("probes",
                                             "The scanner's software needs to be updated");
}

// These are the roles comesBefore reads. A new sort key has to be added in both functions.
bool isSortRole(int role) {
    return role == static_cast<int>(R::allowed) || role == static_cast<int>(R::dateTime) ||
           role == static_cast<int>(R::isSelected) || role == static_cast<int>(R::signalPercent);
}

// Selected first, then allowed, then heard, then the most recently used.
bool comesBefore(const QAbstractItemModel* source, int a, int b) {
    const auto value = [source](int row, R role) {
        return source->index(row, 0).data(static_cast<int>(role));
    };
    // A flag decides only when the two rows differ in it; equal rows fall through to the next key.
    for (const R role : {R::isSelected, R::allowed}) {
        const bool first = value(a, role).toBool();
        if (first != value(b, role).toBool()) {
            return first;
        }
    }
    // Signal counts only as heard or not heard, so a change from 40 to 60 percent does not move a
    // row.
    const bool heard = value(a, R::signalPercent).toInt() > 0;
    if (heard != (value(b, R::signalPercent).toInt() > 0)) {
        return heard;
    }
    const QDateTime first = value(a, R::dateTime).toDateTime();
    const QDateTime second = value(b, R::dateTime).toDateTime();
    // A scanner with a date of last use goes before one without.
    if (first.isValid() != second.isValid()) {
        return first.isValid();
    }
    // Two rows without a date must compare false both ways, as a sort needs a strict ordering.
    return first.isValid() && first > second;
}

/// A degree reading as the 16 bits a row keeps, truncated toward zero; -1 when it is none.
int degreesOf(double degrees) {
    // Tested first because converting NaN to an integer is undefined behaviour.
    if (!std::isfinite(degrees)) {
        return -1;
    }
    // The bounds are -32768 and 32767: 36.9 becomes 36 and 40000.0 becomes 32767.
    const double limit = std::numeric_limits<std::int16_t>::max();
    return static_cast<int>(std::clamp(degrees, -limit - 1, limit));
}

// Stores the value before emitting, so a slot that reads the property back sees the new one, and
// stays silent when nothing changed. T is deduced from the member, the value and the signal
// together, so all must agree exactly; this is why some callers cast to int.
template <class T, class Owner>
void assign(Owner* owner, T& member, const T& value, void (Owner::*signal)(T)) {
    if (member != value) {
        member = value;
        emit(owner->*signal)(member);
    }
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order written here.
// model_ reads probesCloud_, and announced_ reads model_, so each must be declared after the one
// it reads.
Probes::Probes(const PropertyQt<UserSettingsPtr>& userSettings,
               const PropertyQt<cloud::ProbesPtr>& probesCloud, const PropertyQt<bool>& demoVisible,
               demo::DemosPtr demoInfos, const PropertyQt<bool>& isDeveloper,
               const PropertyQt<QString, probe::ConnectFor>& currentProbe, QObject* parent)
    : Vector(parent), userSettings_(userSettings.get()), probesCloud_(probesCloud.get()),
      demoInfos_(std::move(demoInfos)),
      hardwareVersion_(this, &Probes::hardwareVersionChanged, QString()),
      demoVisible_(demoVisible.get()), isDeveloper_(isDeveloper.get()),
      serial_(this, &Probes::serialChanged, currentProbe.get<0>()),
      connectFor_(currentProbe.get<1>()), model_(cloudModel(probesCloud_, currentProbe.get<0>())),
      announced_(this, &Probes::newProbeDetails, currentProbe.get<0>(), model_) {
    // The types are registered before the connections below, since Qt needs them known by name to
    // carry them through queued calls.
    probe::registerProbeTypes();
    cloud::registerCloudTypes();
    registerUserSettingsType();
    qRegisterMetaType<demo::DemosPtr>("demo::DemosPtr");

    // Slots and parameter types are given as text here, so the compiler does not notice when a
    // slot is renamed; change both together.
    userSettings.connect(this, "updateUserSettings", {"UserSettingsPtr"});
    probesCloud.connect(this, "newProbesList", {"cloud::ProbesPtr"});
    demoVisible.connect(this, "setDemoVisibility", {"bool"});
    isDeveloper.connect(this, "setIsDeveloper", {"bool"});
    currentProbe.connect(this, "setCurrentProbeSerial", {"QString", "probe::ConnectFor"});

    // Rows go straight into items because no proxy or view is attached yet. The rowOf test keeps a
    // serial that is listed twice down to one row.
    if (probesCloud_) {
        for (const cloud::ProbeInfo& record : *probesCloud_) {
            if (rowOf(record.device.serial) < 0) {
                items.push_back(makeEntry(statusOf(record)));
            }
        }
    }

    // The chain runs from this model through shown_ and search_ to sorted_, so hidden rows are
    // gone before searching and sorting.
    shown_ = new ValueFilter(static_cast<int>(R::shown), QVariant(true), this);
    search_ = new QSortFilterProxyModel(this);
    search_->setSourceModel(shown_);
    // The search sees what roleData returns for this role, which is the translated name rather
    // than the stored one.
    search_->setFilterRole(static_cast<int>(R::probeName));
    sorted_ = new AnimatedSortProxy(isSortRole, comesBefore, search_, this);
}

// Left to QObject, the children would be deleted only after this class's own members are gone.
// Deleting them here also takes them off the parent's list, so they are not deleted twice.
Probes::~Probes() {
    // Each proxy goes before its source.
    delete sorted_;
    delete search_;
    delete shown_;
}

// The shown role is left out because only the proxy filter uses it, by number; QML cannot refer to
// it by name.
QHash<int, QByteArray> Probes::roleNames() const {
    return {{static_cast<int>(R::probeName), "probeName"},
            {static_cast<int>(R::listenable), "listenable"},
            {static_cast<int>(R::inUse), "inUse"},
            {static_cast<int>(R::allowed), "allowed"},
            {static_cast<int>(R::noteText), "noteText"},
            {static_cast<int>(R::dateTime), "dateTime"},
            {static_cast<int>(R::itemID), "itemID"},
            {static_cast<int>(R::isWZ), "isWZ"},
            {static_cast<int>(R::imageSource), "imageSource"},
            {static_cast<int>(R::modelName), "modelName"},
            {static_cast<int>(R::needsUpdate), "needsUpdate"},
            {static_cast<int>(R::canActivate), "canActivate"},
            {static_cast<int>(R::isSelected), "isSelected"},
            {static_cast<int>(R::batteryPercent), "batteryPercent"},
            {static_cast<int>(R::batteryCharging), "batteryCharging"},
            {static_cast<int>(R::temperatureDegree), "temperatureDegree"},
            {static_cast<int>(R::temperaturePercent), "temperaturePercent"},
            {static_cast<int>(R::signalPercent), "signalPercent"},
            {static_cast<int>(R::isDemoScanner), "isDemoScanner"},
            {static_cast<int>(R::institution), "institution"}};
}

QVariant Probes::roleData(const ProbesInfo& item, ProbesRoles role) const {
    const QString& serial = item.info.serial;
    switch (role) {
    case R::probeName:
        // The stored name serves as the translation key. A name with no translation, such as a
        // serial, comes back unchanged.
        return QCoreApplication::translate("scanner naming", item.name.toUtf8().constData());
    case R::listenable:
        return item.state == S::listenable;
    case R::inUse:
        return item.state == S::inUse;
    case R::allowed:
        return isAllowed(item.state);
    case R::shown:
        return item.state != S::hidden;
    case R::noteText:
        return item.noteText;
    case R::dateTime:
        return item.lastUsed;
    case R::itemID:
        return serial;
    case R::isWZ:
        return probe::hasGenerationMarker(serial);
    case R::imageSource:
        return QStringLiteral("qrc") + probe::modelImagePath(item.info.model, serial);
    case R::modelName:
        return probe::modelName(item.info.model);
    case R::needsUpdate:
        // Worked out on each read, including the lookup of the boot MD5, and not kept in the row.
        return updateHint(item);
    case R::canActivate:
        return item.state != S::outOfRange;
    case R::isSelected:
        return item.state == S::selected;
    case R::batteryPercent:
        return static_cast<int>(item.batteryPercent);
    case R::batteryCharging:
        return item.batteryCharging ? 1 : 0;
    case R::temperatureDegree:
        return static_cast<int>(item.temperatureDegree);
    case R::temperaturePercent:
        return static_cast<int>(item.temperaturePercent);
    case R::signalPercent:
        return signalPercent(item.rssi);
    case R::isDemoScanner:
        return probe::isDemoSerial(serial);
    case R::institution:
        return item.institution;
    }
    return {};
}

QVariant Probes::sortedFiltered() const {
    return QVariant::fromValue(static_cast<QObject*>(sorted_));
}

const cloud::ProbeInfo* Probes::cloudRecord(const QString& serial) const {
    return findRecord(probesCloud_, serial);
}

// Builds a complete row from a status, adding what the cloud list and the user settings know about
// the serial.
ProbesInfo Probes::makeEntry(probe::Status status) const {
    ProbesInfo entry;
    // Moves the status into the base part of the row. From here on the serial must be read from
    // entry, as status has been emptied.
    static_cast<probe::Status&>(entry) = std::move(status);
    const QString& serial = entry.info.serial;
    const cloud::ProbeInfo* record = cloudRecord(serial);
    // A model given by the cloud list overrides the one the scanner reported; an empty one does
    // not.
    if (record && !record->device.model.isEmpty()) {
        entry.info.model = record->device.model;
    }
    entry.name = record && !record->name.isEmpty() ? record->name : serial;
    entry.lastUsed = lastUseOf(serial);
    entry.noteText = lastUsedText(QDateTime::currentDateTime(), entry.lastUsed);
    // -1 stands for a scanner without a cloud record.
    entry.institution = record ? record->institution : -1;
    // Comes last because stateOf reads the serial, model and radio fields filled in above.
    entry.state = stateOf(entry);
    return entry;
}

// The first matching rule wins, so the order of the tests is part of the result. Selection comes
// first: a selected scanner stays selected even when it is out of range or a hidden demo.
ProbeState Probes::stateOf(const ProbesInfo& entry) const {
    const QString& serial = entry.info.serial;
    if (!serial_.get().isEmpty() && serial_.get() == serial) {
        return S::selected;
    }
    if (entry.rssi > 126) {
        return S::outOfRange;
    }
    const bool inCloud = cloudRecord(serial) != nullptr;
    if (entry.availability == 2) {
        return inCloud ? S::inUse : S::hidden;
    }
    // A listenPolicy of 2 makes the scanner listenable even without a cloud record. Otherwise a
    // record is required: with one, policy 0 gives inUse and policy 1 gives listenable; without
    // one, both give hidden.
    if (entry.availability == 1) {
        if (probe::isTestSerial(serial) && !isDeveloper_) {
            return S::hidden;
        }
        if (entry.listenPolicy == 2) {
            return S::listenable;
        }
        if (!inCloud) {
            return S::hidden;
        }
        return entry.listenPolicy == 0 ? S::inUse : S::listenable;
    }
    // Reached when availability is neither 1 nor 2. Test scanners depend on the developer flag
    // alone, not on the cloud list.
    if (probe::isTestSerial(serial)) {
        return isDeveloper_ ? S::available : S::hidden;
    }
    if (probe::isDemoSerial(serial)) {
        if (!demoVisible_) {
            return S::hidden;
        }
        // Until the demo list arrives, a visible demo is shown as not allowed; onDemoInfoLoaded
        // then works the states out again.
        if (!demoInfos_) {
            return S::notAllowed;
        }
        // Demos are matched by model, not by serial.
        const bool known =
            std::any_of(demoInfos_->begin(), demoInfos_->end(),
                        [&](const demo::DemoInfo& demo) { return demo.model == entry.info.model; });
        return known ? S::available : S::notAllowed;
    }
    return inCloud ? S::available : S::hidden;
}

// An invalid date means no recorded use or no settings at all; comesBefore puts such rows after
// dated ones.
QDateTime Probes::lastUseOf(const QString& serial) const {
    if (!userSettings_) {
        return {};
    }
    const auto& usage = userSettings_->probeUsage;
    const auto found = std::find_if(usage.begin(), usage.end(), [&](const user::ProbeUsage& use) {
        return use.probeSerial == serial;
    });
    return found == usage.end() ? QDateTime() : found->used;
}

// Returns -1 when no row has the serial. The index holds only until rows are added or removed.
int Probes::rowOf(const QString& serial) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const ProbesInfo& entry) {
        return entry.info.serial == serial;
    });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

// Takes a full replacement for an existing row. The differing roles must be collected before the
// old row is overwritten, and nothing is announced if there are none.
void Probes::updateRow(int row, ProbesInfo entry) {
    const QVector<int> roles = changedRoles(items[static_cast<std::size_t>(row)], entry);
    items[static_cast<std::size_t>(row)] = std::move(entry);
    if (!roles.isEmpty()) {
        notifyChanged(row, roles);
    }
}

void Probes::removeRowsIf(const std::function<bool(const ProbesInfo&)>& test) {
    for (int row = 0; row < static_cast<int>(items.size());) {
        if (test(items[static_cast<std::size_t>(row)])) {
            // The next row slides into this index, so row is not advanced: after removing B from
            // A, B, C, index 1 holds C and is tested next.
            removeItems(row, row);
        } else {
            ++row;
        }
    }
}

void Probes::recomputeStates() {
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        // Works on a copy so that updateRow can still compare it with the old row.
        ProbesInfo entry = items[static_cast<std::size_t>(row)];
        entry.state = stateOf(entry);
        updateRow(row, std::move(entry));
    }
}

void Probes::onStatusChanged(qov::probe::Status status) {
    ProbesInfo entry = makeEntry(std::move(status));
    const int row = rowOf(entry.info.serial);
    if (row < 0) {
        // A row is added even when its state is hidden. The proxy keeps it out of sight until a
        // later change of state reveals it.
        appendItem(std::move(entry));
    } else {
        updateRow(row, std::move(entry));
    }
    // The report may concern the selected scanner, whose properties are copies and have to be
    // fetched again.
    refreshSelected();
    recountNonInstitution();
}

// The reading carries no serial and is taken to belong to the selected scanner, so it is dropped
// when none is selected.
void Probes::onWifiStatus(int batteryPercent, bool batteryCharging, int temperaturePercent,
                          double temperatureDegrees) {
    if (serial_.get().isEmpty()) {
        return;
    }
    // Converted once, so the property and the row show the same figure.
    const int degrees = degreesOf(temperatureDegrees);
    applyLevels(batteryPercent, batteryCharging, degrees, temperaturePercent);
    const int row = rowOf(serial_.get());
    if (row < 0) {
        return;
    }
    // The row needs the reading too, or the next refreshSelected would put the old levels back.
    ProbesInfo entry = items[static_cast<std::size_t>(row)];
    entry.batteryPercent = static_cast<std::uint8_t>(batteryPercent);
    entry.batteryCharging = batteryCharging;
    entry.temperaturePercent = static_cast<std::int16_t>(temperaturePercent);
    entry.temperatureDegree = static_cast<std::int16_t>(degrees);
    updateRow(row, std::move(entry));
}

// An empty list removes every test scanner. No recount is needed, because recountNonInstitution
// ignores test serials.
void Probes::onTestProbesSerials(QStringList serials) {
    removeRowsIf([&](const ProbesInfo& entry) {
        return probe::isTestSerial(entry.info.serial) && !serials.contains(entry.info.serial);
    });
}

void Probes::connectTo(QString serial) {
    const int row = rowOf(serial);
    if (row < 0) {
        QOV_LOG(warn) << "Attempt to connect to missing probe " << serial.toStdString();
        return;
    }
    // The selected scanner keeps its present purpose, so choosing it again repeats the same
    // request.
    probe::ConnectFor purpose = connectFor_;
    switch (items[static_cast<std::size_t>(row)].state) {
    case S::selected:
        break;
    case S::available:
    // A scanner out of range may still be requested; only the states in the last group below are
    // refused.
    case S::outOfRange:
        QOV_LOG(info) << "Start controlling probe " << serial.toStdString();
        purpose = probe::ConnectFor::control;
        break;
    case S::listenable:
        QOV_LOG(info) << "Start listening to probe " << serial.toStdString();
        purpose = probe::ConnectFor::listen;
        break;
    case S::inUse:
    case S::notAllowed:
    case S::hidden:
        QOV_LOG(warn) << "Attempt to connect to unavailable probe " << serial.toStdString();
        return;
    }
    emit connectToProbe(serial, purpose);
    // This also holds for a scanner that is already selected for control, not just for a new
    // choice.
    if (purpose == probe::ConnectFor::control) {
        emit probeSelectedForControl();
    }
}

void Probes::onAction(QString probeSerial) {
    connectTo(std::move(probeSerial));
}

void Probes::onAlert(QString probeSerial, bool high) {
    emit alertProbe(probeSerial, high);
}

void Probes::resort() {
    sorted_->resort();
}

// An empty text sets an empty expression, which lets all names through. Typing "a.b" finds "A.B"
// but not "axb".
void Probes::probeSearchString(QString searchString) {
    // The typed text is matched literally, never as a pattern.
    search_->setFilterRegularExpression(
        searchString.isEmpty()
            ? QRegularExpression()
            : QRegularExpression(QStringLiteral(".*") + QRegularExpression::escape(searchString) +
                                     QStringLiteral(".*"),
                                 QRegularExpression::CaseInsensitiveOption));
}

void Probes::onDemoInfoLoaded(demo::DemosPtr demoInfos) {
    // An equal list would change no state, so the recalculation and the sort are skipped.
    if (demo::sameDemos(demoInfos_, demoInfos)) {
        return;
    }
    demoInfos_ = std::move(demoInfos);
    recomputeStates();
    sorted_->resort();
}

// Repeats the announcement for the current scanner, which setCurrentProbeSerial does not do when
// serial and purpose are unchanged.
void Probes::onProbeReselected() {
    emit probeActivated(serial_.get(), model_, connectFor_);
}

void Probes::updateUserSettings(UserSettingsPtr userSettings) {
    userSettings_ = std::move(userSettings);
    // Read once, so the texts of all rows are measured from the same moment. States are left
    // alone, since stateOf does not use the settings.
    const QDateTime now = QDateTime::currentDateTime();
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        ProbesInfo entry = items[static_cast<std::size_t>(row)];
        entry.lastUsed = lastUseOf(entry.info.serial);
        entry.noteText = lastUsedText(now, entry.lastUsed);
        updateRow(row, std::move(entry));
    }
}

void Probes::newProbesList(cloud::ProbesPtr probesCloud) {
    // Stored first, because makeEntry, cloudRecord and stateOf all read the member in the passes
    // below: add new rows, drop stale ones, then refresh the rest.
    probesCloud_ = std::move(probesCloud);
    if (probesCloud_) {
        for (const cloud::ProbeInfo& record : *probesCloud_) {
            if (rowOf(record.device.serial) < 0) {
                appendItem(makeEntry(statusOf(record)));
            }
        }
    }
    // An unlisted scanner that is still heard keeps its row, for example at rssi 60, while one at
    // 127 is dropped. With a null list, all demo and out-of-range rows go.
    removeRowsIf([this](const ProbesInfo& entry) {
        return (probe::isDemoSerial(entry.info.serial) || entry.rssi > 126) &&
               cloudRecord(entry.info.serial) == nullptr;
    });
    for (int row = 0; row < static_cast<int>(items.size()); ++row) {
        ProbesInfo entry = items[static_cast<std::size_t>(row)];
        const cloud::ProbeInfo* record = cloudRecord(entry.info.serial);
        entry.name = record && !record->name.isEmpty() ? record->name : entry.info.serial;
        if (record && !record->device.model.isEmpty()) {
            entry.info.model = record->device.model;
        }
        // The institution follows the list too, or a re-assigned scanner would keep the old.
        entry.institution = record ? record->institution : -1;
        // Must follow the model update, because a demo's state depends on its model.
        entry.state = stateOf(entry);
        updateRow(row, std::move(entry));
    }
    recountNonInstitution();
}

void Probes::setCurrentProbeSerial(QString currentProbeSerial, probe::ConnectFor connectFor) {
    if (currentProbeSerial == serial_.get() && connectFor == connectFor_) {
        return;
    }
    serial_.set(currentProbeSerial);
    connectFor_ = connectFor;
    // Runs before probeActivated is emitted so that model_ already belongs to the new serial; it
    // is empty if that serial has no row.
    refreshSelected();
    // Moves the selected state from the old row to the new one.
    recomputeStates();
    emit probeActivated(serial_.get(), model_, connectFor_);
}

// Demo rows stay in the list and merely switch between hidden and a visible state, so showing them
// again needs no reload.
void Probes::setDemoVisibility(bool visibility) {
    if (visibility != demoVisible_) {
        demoVisible_ = visibility;
        recomputeStates();
    }
}

// Affects test scanners, which stateOf hides from other users unless they are selected or another
// rule comes first.
void Probes::setIsDeveloper(bool isDeveloper) {
    if (isDeveloper != isDeveloper_) {
        isDeveloper_ = isDeveloper;
        recomputeStates();
    }
}

void Probes::refreshSelected() {
    const QString& serial = serial_.get();
    const int row = serial.isEmpty() ? -1 : rowOf(serial);
    // With nothing selected, or no row for the selected serial, the properties fall back to empty
    // texts and -1.
    if (row < 0) {
        assign(this, friendlyName_, QString(), &Probes::friendlyNameChanged);
        assign(this, institution_, -1, &Probes::institutionChanged);
        assign(this, name_, QString(), &Probes::nameChanged);
        applyLevels(-1, false, -1, -1);
        assign(this, firmwareVersion_, QString(), &Probes::firmwareVersionChanged);
        hardwareVersion_.set(QString());
        assign(this, model_, QString(), &Probes::modelChanged);
    } else {
        const ProbesInfo& entry = items[static_cast<std::size_t>(row)];
        assign(this, friendlyName_, entry.name, &Probes::friendlyNameChanged);
        assign(this, institution_, static_cast<int>(entry.institution),
               &Probes::institutionChanged);
        assign(this, name_, probe::modelDisplayName(entry.info.model), &Probes::nameChanged);
        applyLevels(entry.batteryPercent, entry.batteryCharging, entry.temperatureDegree,
                    entry.temperaturePercent);
        // The first comma-separated field is the version to show: "7.1,ab12" gives "7.1".
        // updateHint uses the second field.
        assign(this, firmwareVersion_, entry.info.software.section(QLatin1Char(','), 0, 0),
               &Probes::firmwareVersionChanged);
        hardwareVersion_.set(entry.info.hardware);
        assign(this, model_, entry.info.model, &Probes::modelChanged);
    }
    // Serial and model are announced as a pair, after the separate properties above already hold
    // their new values.
    if (announced_.set(serial, model_)) {
        if (serial.isEmpty()) {
            QOV_LOG(info) << "Probe has been deselected";
        } else {
            QOV_LOG(info) << "Selected probe " << serial.toStdString() << " (model "
                          << model_.toStdString() << ")";
        }
    }
}

// Shared by refreshSelected and onWifiStatus; -1 stands for a level that is not known.
void Probes::applyLevels(int battery, bool charging, int degree, int percent) {
    assign(this, batteryPercent_, battery, &Probes::batteryPercentChanged);
    assign(this, batteryCharging_, charging, &Probes::batteryChargingChanged);
    assign(this, temperatureDegree_, degree, &Probes::temperatureDegreeChanged);
    // The colour depends on the percentage alone, so an unchanged percentage leaves nothing more
    // to do.
    if (percent == temperaturePercent_) {
        return;
    }
    temperaturePercent_ = percent;
    emit temperaturePercentChanged(percent);
    // The clamp keeps the index within 0 to 100, so the table needs 101 entries. Going from -1 to
    // 0 announces the percentage but not the colour, as both use entry 0.
    const QColor color = temperatureColors()[static_cast<std::size_t>(std::clamp(percent, 0, 100))];
    assign(this, temperatureColor_, color, &Probes::temperatureColorChanged);
}

// Counts ordinary scanners without a cloud record, including rows whose state is hidden. With no
// cloud list, every ordinary scanner counts.
void Probes::recountNonInstitution() {
    const auto count = std::count_if(items.begin(), items.end(), [this](const ProbesInfo& entry) {
        const QString& serial = entry.info.serial;
        return !probe::isTestSerial(serial) && !probe::isDemoSerial(serial) &&
               cloudRecord(serial) == nullptr;
    });
    assign(this, nonInstitutionProbeCount_, static_cast<int>(count),
           &Probes::nonInstitutionProbeCountChanged);
}

} // namespace qov::model

#include "moc_Probes.cpp"
