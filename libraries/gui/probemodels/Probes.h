/*
 * Keeps one ProbesInfo row per scanner in a list model and, beside the rows, properties that
 * mirror the selected scanner for QML. Status reports, cloud records, settings and demo data come
 * in through slots; requests to connect or alert and the details of the selection go out as
 * signals. Views read the rows through the proxy behind sortedFiltered, a CONSTANT property that
 * QML does not watch for replacement, so changes must reach it through the model's own row
 * signals.
 */
#pragma once

// The scanners the user can see and choose: those heard over Bluetooth, the institution's
// from the cloud, the demo scanners and the developers' test scanners, one row per serial.
// It works out how each may be used, publishes the selected scanner's details and turns the
// user's choice into a connection request for control or for listening.

#include "core/enumsqt/EnumMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/demo/DemoInfo.h"
#include "gui/listmodel/Vector.h"
#include "gui/probe/Status.h"
#include "gui/probemodels/ProbesInfo.h"
#include "gui/usersettings/Settings.h"

#include <QColor>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>

class QSortFilterProxyModel;

namespace qov::model {

class AnimatedSortProxy;
class ValueFilter;

// A property with NOTIFY has a matching Changed signal below. A stored value that changes without
// that signal leaves QML bindings on the old one.
class Probes : public Vector<ProbesInfo, ProbesRoles> {
    Q_OBJECT
    Q_PROPERTY(QVariant sortedFiltered READ sortedFiltered CONSTANT)
    Q_PROPERTY(int batteryPercent READ batteryPercent NOTIFY batteryPercentChanged)
    Q_PROPERTY(bool batteryCharging READ batteryCharging NOTIFY batteryChargingChanged)
    Q_PROPERTY(int temperatureDegree READ temperatureDegree NOTIFY temperatureDegreeChanged)
    Q_PROPERTY(int temperaturePercent READ temperaturePercent NOTIFY temperaturePercentChanged)
    Q_PROPERTY(QColor temperatureColor READ temperatureColor NOTIFY temperatureColorChanged)
    Q_PROPERTY(QString name READ name NOTIFY nameChanged)
    Q_PROPERTY(QString friendlyName READ friendlyName NOTIFY friendlyNameChanged)
    Q_PROPERTY(int institution READ institution NOTIFY institutionChanged)
    Q_PROPERTY(QString serial READ serial NOTIFY serialChanged)
    Q_PROPERTY(QString model READ model NOTIFY modelChanged)
    Q_PROPERTY(QString firmwareVersion READ firmwareVersion NOTIFY firmwareVersionChanged)
    Q_PROPERTY(QString hardwareVersion READ hardwareVersion NOTIFY hardwareVersionChanged)
    Q_PROPERTY(int nonInstitutionProbeCount READ nonInstitutionProbeCount NOTIFY
                   nonInstitutionProbeCountChanged)

public:
    // The value types of the PropertyQt arguments match the parameters of the private slots:
    // settings, cloud list, demo visibility, developer flag, and current serial with its purpose.
    // A new input needs the same pair.
    Probes(const PropertyQt<UserSettingsPtr>& userSettings,
           const PropertyQt<cloud::ProbesPtr>& probesCloud, const PropertyQt<bool>& demoVisible,
           demo::DemosPtr demoInfos, const PropertyQt<bool>& isDeveloper,
           const PropertyQt<QString, probe::ConnectFor>& currentProbe, QObject* parent = nullptr);
    ~Probes() override;

    QHash<int, QByteArray> roleNames() const override;

    /// The displayed view: shown rows, searched, in the list's order.
    QVariant sortedFiltered() const;
    AnimatedSortProxy* sortedProxy() const noexcept { return sorted_; }

    // These levels start at -1, which no real percentage can be, so a view can tell "no reading
    // yet" from an empty battery.
    int batteryPercent() const noexcept { return batteryPercent_; }
    bool batteryCharging() const noexcept { return batteryCharging_; }
    int temperatureDegree() const noexcept { return temperatureDegree_; }
    int temperaturePercent() const noexcept { return temperaturePercent_; }
    QColor temperatureColor() const { return temperatureColor_; }
    QString name() const { return name_; }
    QString friendlyName() const { return friendlyName_; }
    int institution() const noexcept { return institution_; }
    QString serial() const { return serial_.get(); }
    QString model() const { return model_; }
    QString firmwareVersion() const { return firmwareVersion_; }
    QString hardwareVersion() const { return hardwareVersion_.get(); }
    int nonInstitutionProbeCount() const noexcept { return nonInstitutionProbeCount_; }

    /// The same as `connectTo`.
    Q_INVOKABLE void onAction(QString probeSerial);
    Q_INVOKABLE void onAlert(QString probeSerial, bool high);
    Q_INVOKABLE void resort();

signals:
    void batteryPercentChanged(int batteryPercent);
    void batteryChargingChanged(bool en);
    void temperatureDegreeChanged(int temperatureDegree);
    void temperaturePercentChanged(int temperaturePercent);
    void temperatureColorChanged(QColor temperatureColor);
    void nameChanged(QString name);
    void friendlyNameChanged(QString name);
    void institutionChanged(int institution);
    void serialChanged(QString serial);
    void modelChanged(QString model);
    void firmwareVersionChanged(QString firmwareVersion);
    void hardwareVersionChanged(QString hardwareVersion);
    void nonInstitutionProbeCountChanged(int count);

    void connectToProbe(QString serial, probe::ConnectFor connectFor);
    void alertProbe(QString serial, bool high);
    // Carries the model as well as the serial and the purpose, unlike connectToProbe, so a
    // receiver need not look the scanner up.
    void probeActivated(QString serial, QString model, probe::ConnectFor connectFor);
    void probeSelectedForControl();
    /// An empty serial means deselected.
    void newProbeDetails(QString serial, QString model);

public slots:
    // Percent comes before degrees here, while applyLevels takes the degree first and as an int.
    // Swapped arguments would still compile, so check the order when passing them on.
    void onWifiStatus(int batteryPercent, bool batteryCharging, int temperaturePercent,
                      double temperatureDegrees);
    // The type is written with its full namespace because Qt compares signatures as text in
    // string-based connections.
    void onStatusChanged(qov::probe::Status status);
    /// Removes the test scanners not in the list; adds none.
    void onTestProbesSerials(QStringList serials);
    void connectTo(QString serial);
    /// Rows whose name holds the text, literally and ignoring case; empty shows all.
    void probeSearchString(QString searchString);
    void onDemoInfoLoaded(demo::DemosPtr demoInfos);
    void onProbeReselected();

private slots:
    void updateUserSettings(UserSettingsPtr userSettings);
    void newProbesList(cloud::ProbesPtr probesCloud);
    // Takes serial and purpose together, as the current probe property delivers them, so the two
    // cannot be seen out of step.
    void setCurrentProbeSerial(QString currentProbeSerial, probe::ConnectFor connectFor);
    void setDemoVisibility(bool visibility);
    void setIsDeveloper(bool isDeveloper);

protected:
    QVariant roleData(const ProbesInfo& item, ProbesRoles role) const override;

private:
    // The record is borrowed, not owned: do not keep the pointer once probesCloud_ has been
    // replaced.
    const cloud::ProbeInfo* cloudRecord(const QString& serial) const;
    // The advertised status fills the base part of the row; name, state, last use, note and
    // institution are what the list adds. Until a state is assigned the row counts as hidden.
    ProbesInfo makeEntry(probe::Status status) const;
    ProbeState stateOf(const ProbesInfo& entry) const;
    QDateTime lastUseOf(const QString& serial) const;
    // A row number holds only until rows are added or removed, so look it up again after either.
    int rowOf(const QString& serial) const;
    /// Replaces row `row` with `entry`, announcing the roles that differ.
    void updateRow(int row, ProbesInfo entry);
    /// Removes, one row at a time, the rows that pass the test.
    void removeRowsIf(const std::function<bool(const ProbesInfo&)>& test);
    // The state is stored in the row and not worked out on reading, so a change of what it rests
    // on needs this pass before the views can show it.
    void recomputeStates();
    void refreshSelected();
    void applyLevels(int battery, bool charging, int degree, int percent);
    void recountNonInstitution();

    // Members are initialised in the order of declaration, whatever order the constructor lists
    // them in.
    UserSettingsPtr userSettings_;
    cloud::ProbesPtr probesCloud_;
    demo::DemosPtr demoInfos_;
    QString firmwareVersion_;
    PropertyQt<QString> hardwareVersion_;
    // This flag, the next one and connectFor_ have no default here, unlike many of their
    // neighbours, so the constructor has to give them a value.
    bool demoVisible_;
    bool isDeveloper_;
    // A proxy has row numbers of its own. Map an index from a view back to this model before using
    // its row with updateRow.
    ValueFilter* shown_ = nullptr;
    QSortFilterProxyModel* search_ = nullptr;
    AnimatedSortProxy* sorted_ = nullptr;
    int batteryPercent_ = -1;
    bool batteryCharging_ = false;
    int temperatureDegree_ = -1;
    int temperaturePercent_ = -1;
    // Opaque red, the same colour the temperature table falls back to without an image.
    QColor temperatureColor_{255, 0, 0};
    QString name_;
    QString friendlyName_;
    int institution_ = -1;
    PropertyQt<QString> serial_;
    probe::ConnectFor connectFor_;
    QString model_;
    // Pairs serial and model, the two values that newProbeDetails carries.
    PropertyQt<QString, QString> announced_;
    int nonInstitutionProbeCount_ = 0;
};

} // namespace qov::model
