/*
 * Declares the QObject that holds the application's preferences and announces their changes. Most
 * values sit in a PropertyQt holder constructed with this object and its change signal; gamma,
 * performance mode, the purge interval, the flag sets and the gray-scale curve are plain fields,
 * so their signals are not tied to them and have to be emitted separately. Private templates reach
 * a value through a pointer to member, which lets one helper serve many fields of different types.
 * The QSettings object has to exist first and outlive this one. Later, newParameters() brings in
 * parameter collections, and a registry keeps what belongs to each without keeping the collection
 * alive.
 */
#pragma once

// The user's preferences: every value lives in the application's QSettings object, is read
// once at construction and written back at each change. Holders are handed to the
// controllers that follow them; the settings page reads the choice lists, the gray-scale
// curve, the endpoints, the acknowledgements and the test probes.

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/parameter/Notifier.h"
#include "core/parameter/ScanOptions.h"
#include "core/qt/PropertyQt.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/probe/Status.h"
#include "gui/process/capture/CaptureImageFactory.h"
#include "gui/process/offline/CaptureImage.h"
#include "gui/records/OnScreenDisplays.h"

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace qov::parameter {
// Forward declarations are enough here because std::shared_ptr and std::weak_ptr may be declared
// on an incomplete type. Code that creates or calls into these objects needs the full definitions.
class Assignments;
class Collection;
} // namespace qov::parameter

namespace qov::model {

// Used here through pointers alone, so the definition stays out of every file that includes this
// header. Turning such a pointer into a QObject pointer or a QVariant needs the full type.
class SettingsDataModel;

// QML sees the Q_PROPERTY entries, the public slots and the Q_INVOKABLE methods; the other setters
// are plain C++ and out of its reach. A CONSTANT property has no notify signal, so a binding on it
// is not evaluated again: if the content behind one changes while the application runs, the object
// inside the QVariant has to report that itself. The properties with a NOTIFY signal refresh only
// when that signal is emitted. Like any QObject, an instance cannot be copied.
class Settings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariant wifiOptimizations READ wifiOptimizationsModel CONSTANT)
    Q_PROPERTY(bool showDepth READ showDepth NOTIFY showDepthChanged)
    Q_PROPERTY(bool showFrameRate READ showFrameRate NOTIFY showFrameRateChanged)
    Q_PROPERTY(QVariant listenPolicyChoices READ listenPolicyChoicesModel CONSTANT)
    Q_PROPERTY(QVariant shutdownChoices READ shutdownChoicesModel CONSTANT)
    Q_PROPERTY(QVariant automatedFreezeChoices READ automatedFreezeChoicesModel CONSTANT)
    Q_PROPERTY(QVariant bleScanChoices READ bleScanChoicesModel CONSTANT)
    Q_PROPERTY(QVariantList grayscale READ grayscale NOTIFY grayscaleChanged)
    Q_PROPERTY(QVariant probeEntries READ probeEntriesModel CONSTANT)
    Q_PROPERTY(QStringList probeModels READ probeModels CONSTANT)
    Q_PROPERTY(QStringList knownCloudEndpoints READ knownCloudEndpoints CONSTANT)
    Q_PROPERTY(QString acknowledgements READ acknowledgements CONSTANT)
    Q_PROPERTY(QVariant purgeTimeChoices READ purgeTimeChoicesModel CONSTANT)
    Q_PROPERTY(QVariant buttonFunctions READ buttonFunctionsModel CONSTANT)
    Q_PROPERTY(QVariant buttonHoldFunctions READ buttonHoldFunctionsModel CONSTANT)
    Q_PROPERTY(QVariant buttonUserFunctions READ buttonUserFunctionsModel CONSTANT)
    Q_PROPERTY(QVariant exportFormats READ exportFormatsModel CONSTANT)
    Q_PROPERTY(QVariant cineLengthChoices READ cineLengthChoicesModel CONSTANT)
    Q_PROPERTY(uint totalExamCount READ totalExamCountValue NOTIFY totalExamCountChanged)

public:
    // Only declared here, so holding a reference to it compiles anywhere but using it needs the
    // definition. As a nested class it may touch the private members of Settings.
    class ProbeEntries;
    // Nesting gives a row access to the private fields, so pointers such as &Settings::gamma_ can
    // be used inside it. Being declared in the public part, it can also be named by code outside
    // the class. Member is the type of the field, for example PropertyQt<bool>, and T is a second
    // type that may differ from it.
    template <class Member, class T>
    struct Row;

    /// Reads every key before returning. A file that QSettings cannot read gives one error
    /// log and every default; one that it can read only in part gives what it can. Either is
    /// first copied beside itself (named in the log), as the next write keeps only what
    /// QSettings could read.
    explicit Settings(QSettings& settings, QObject* parent = nullptr);
    ~Settings() override;

    // Holders, for the controllers that follow them.
    const PropertyQt<bool>& wifiDirect() const { return wifiDirect_; }
    // The accessors down to totalExamCount() return a const reference to the holder itself, not a
    // copy of its value. A controller can thus read and follow it but has to change it through a
    // setter here, and the reference is valid only as long as this Settings object lives.
    const PropertyQt<bool>& wifiSearch() const { return wifiSearch_; }
    const PropertyQt<bool>& wifi24g() const { return wifi24g_; }
    const PropertyQt<connectivity::Optimization>& wifiOptimization() const {
        return wifiOptimization_;
    }
    const PropertyQt<bool>& controlsOnLeft() const { return controlsOnLeft_; }
    const PropertyQt<bool>& autoConnect() const { return autoConnect_; }
    const PropertyQt<bool>& quickScan() const { return quickScan_; }
    const PropertyQt<bool>& showPatientInfoCast() const { return showPatientInfoCast_; }
    const PropertyQt<bool>& autoBoot() const { return autoBoot_; }
    const PropertyQt<bool>& powerButton() const { return powerButton_; }
    const PropertyQt<bool>& soundEnabled() const { return soundEnabled_; }
    const PropertyQt<bool>& wakeOnShake() const { return wakeOnShake_; }
    const PropertyQt<comm::ListenPolicy>& listenPolicy() const { return listenPolicy_; }
    const PropertyQt<bool>& testProbe() const { return testProbe_; }
    const PropertyQt<bool>& freezeOnCapture() const { return freezeOnCapture_; }
    const PropertyQt<bool>& autoCaptureMeasurements() const { return autoCaptureMeasurements_; }
    const PropertyQt<int>& retrospectiveCineLengthSecs() const {
        return retrospectiveCineLengthSecs_;
    }
    const PropertyQt<int>& prospectiveCineLengthSecs() const { return prospectiveCineLengthSecs_; }
    const PropertyQt<bool>& demoVisibility() const { return demoVisibility_; }
    const PropertyQt<process::ExportFormat>& exportFormat() const { return exportFormat_; }
    const PropertyQt<bool>& exportCleanImage() const { return exportCleanImage_; }
    const PropertyQt<bool>& hapticFeedback() const { return hapticFeedback_; }
    const PropertyQt<int>& shutdownTimeout() const { return shutdownTimeout_; }
    const PropertyQt<int>& autoFreeze() const { return autoFreeze_; }
    const PropertyQt<int>& stationaryTimeout() const { return stationaryTimeout_; }
    const PropertyQt<int>& bleScanTimeout() const { return bleScanTimeout_; }
    const PropertyQt<int>& bleScanRetry() const { return bleScanRetry_; }
    const PropertyQt<QString>& multicastAddress() const { return multicastAddress_; }
    const PropertyQt<bool>& quorvelCast() const { return quorvelCast_; }
    const PropertyQt<driver::UserFunction>& pedalFunctionLeft() const { return pedalFunctionLeft_; }
    const PropertyQt<driver::UserFunction>& pedalFunctionRight() const {
        return pedalFunctionRight_;
    }
    const PropertyQt<comm::Button>& buttonUp() const { return buttonUp_; }
    const PropertyQt<comm::Button>& buttonDown() const { return buttonDown_; }
    const PropertyQt<comm::ButtonHold>& buttonUpHold() const { return buttonUpHold_; }
    const PropertyQt<comm::ButtonHold>& buttonDownHold() const { return buttonDownHold_; }
    const PropertyQt<driver::UserFunction>& buttonUpUser1() const { return buttonUpUser1_; }
    const PropertyQt<driver::UserFunction>& buttonUpUser2() const { return buttonUpUser2_; }
    const PropertyQt<driver::UserFunction>& buttonUpUser3() const { return buttonUpUser3_; }
    const PropertyQt<driver::UserFunction>& buttonUpUser4() const { return buttonUpUser4_; }
    const PropertyQt<driver::UserFunction>& buttonDownUser1() const { return buttonDownUser1_; }
    const PropertyQt<driver::UserFunction>& buttonDownUser2() const { return buttonDownUser2_; }
    const PropertyQt<driver::UserFunction>& buttonDownUser3() const { return buttonDownUser3_; }
    const PropertyQt<driver::UserFunction>& buttonDownUser4() const { return buttonDownUser4_; }
    const PropertyQt<driver::UserFunction>& buttonUpHoldUser() const { return buttonUpHoldUser_; }
    const PropertyQt<driver::UserFunction>& buttonDownHoldUser() const {
        return buttonDownHoldUser_;
    }
    const PropertyQt<bool>& cloudExport() const { return cloudExport_; }
    const PropertyQt<bool>& mediaExport() const { return mediaExport_; }
    const PropertyQt<bool>& saveExamLocation() const { return saveExamLocation_; }
    const PropertyQt<bool>& showDeveloperInfo() const { return showDeveloperInfo_; }
    const PropertyQt<bool>& dicomWorklistShowTodayOnly() const {
        return dicomWorklistShowTodayOnly_;
    }
    const PropertyQt<bool>& dicomWorklistShowUSOnly() const { return dicomWorklistShowUSOnly_; }
    const PropertyQt<bool>& quickExamUpload() const { return quickExamUpload_; }
    const PropertyQt<bool>& userFeedbackSuppressed() const { return userFeedbackSuppressed_; }
    const PropertyQt<std::uint32_t>& userFeedbackLastPrompt() const {
        return userFeedbackLastPrompt_;
    }
    // Returns the holder, which a Q_PROPERTY of type uint cannot use as its READ function.
    // totalExamCountValue() exists for that and unwraps the number.
    const PropertyQt<std::uint32_t>& totalExamCount() const { return totalExamCount_; }

    // Plain values.
    bool performanceMode() const { return performanceMode_; }
    /// The slider position, 0 to 1; 0.5 is neutral.
    double gamma() const { return gamma_; }
    // In seconds, the same unit that setPurgeTimeInterval() takes. The value is a plain int with
    // no holder to follow, so listeners need purgeTimeIntervalChanged.
    int purgeTimeInterval() const { return purgeTimeInterval_; }
    // The three flag sets come back by value: changing the returned copy leaves the settings as
    // they were. Use setDemographicField(), setOverlayOptions() or setDisplayOptions() for a
    // change.
    process::HeaderDemographics headerDemographics() const { return headerDemographics_; }
    process::OverlayChoices overlayOptions() const { return overlayOptions_; }
    process::OnScreenDisplays displayOptions() const { return displayOptions_; }
    // Neither this nor showFrameRate() has a field or holder of its own, so no holder emits their
    // signals. Whatever alters the result has to emit showDepthChanged or showFrameRateChanged as
    // well, or QML keeps showing the old value.
    bool showDepth() const;
    bool showFrameRate() const;
    // The copy is cheap, as Qt's containers share their data until one side is modified. A caller
    // that keeps the list does not see later curves and has to listen to grayscaleChanged.
    QVariantList grayscale() const { return grayscale_; }
    QStringList knownCloudEndpoints() const { return knownCloudEndpoints_; }
    QString acknowledgements() const;
    QStringList probeModels() const;
    uint totalExamCountValue() const { return totalExamCount_.get(); }

    /// The gamma exponent of the held position.
    double userGamma() const;
    // There is no stored ScanOptions object behind this: the caller receives its own value, which
    // does not follow later changes of the settings.
    parameter::ScanOptions scanOptions() const;
    QStringList knownPedals() const;
    QString knownQuorvelCast() const;
    QStringList probeSerials() const;
    // Looks a probe up by serial, whereas the editing calls such as setProbeIP() take an index. A
    // serial is the better thing to hold on to, since an index may refer to another probe once the
    // list has changed.
    probe::Status probeStatus(const QString& serial) const;
    // Hands out a mutable reference even from a const Settings, because constness does not extend
    // through the pointer. The pointer starts as null and must have been set before this is
    // called, as dereferencing null is undefined behavior.
    ProbeEntries& probeEntries() const { return *probeEntries_; }

    // Setters that are not slots.
    void setWifiDirect(bool en);
    // The setters in this group are neither slots nor invokable, so QML cannot call them and a
    // string-based connect cannot target them. C++ controllers can call them directly or connect
    // to them with the function-pointer syntax.
    void setWifiSearch(bool en);
    void setWifi24g(bool en);
    /// A value outside the choice list becomes the list's first; choosing 2 warns.
    void setWifiOptimization(connectivity::Optimization value);
    void setControlsOnLeft(bool en);
    void setAutoConnect(bool en);
    void setQuickScan(bool en);
    void setShowPatientInfoCast(bool en);
    void setAutoBoot(bool en);
    void setPowerButton(bool en);
    void setSoundEnabled(bool en);
    void setWakeOnShake(bool en);
    void setListenPolicy(comm::ListenPolicy value);
    void setTestProbe(bool en);
    void setFreezeOnCapture(bool en);
    void setAutoCaptureMeasurements(bool en);
    void setPerformanceMode(bool en);
    void setDemoVisibility(bool en);
    void setExportFormat(process::ExportFormat value);
    void setExportCleanImage(bool en);
    void setHapticFeedback(bool en);
    /// The five timeouts ignore a negative value.
    void setShutdownTimeout(int tm);
    // Zero is not negative and so is not caught by that rule. With 30 held, a call with -1 leaves
    // 30 in place, while a call with 0 is a real request to change.
    void setAutoFreeze(int tm);
    void setStationaryTimeout(int tm);
    void setBleScanTimeout(int tm);
    void setBleScanRetry(int tm);
    void setMulticastAddress(const QString& addr);
    void setQuorvelCast(bool en);
    void setPedalFunctionLeft(driver::UserFunction fn);
    void setPedalFunctionRight(driver::UserFunction fn);
    // Each of the two buttons has seven separate values: one press function, one hold function,
    // four user functions and one user function for the hold. They use three different enums, so a
    // comm::ButtonHold cannot be passed by mistake where a comm::Button is expected.
    void setButtonUp(comm::Button fn);
    void setButtonDown(comm::Button fn);
    void setButtonUpHold(comm::ButtonHold fn);
    void setButtonDownHold(comm::ButtonHold fn);
    void setButtonUpUser1(driver::UserFunction fn);
    void setButtonUpUser2(driver::UserFunction fn);
    void setButtonUpUser3(driver::UserFunction fn);
    void setButtonUpUser4(driver::UserFunction fn);
    void setButtonDownUser1(driver::UserFunction fn);
    void setButtonDownUser2(driver::UserFunction fn);
    void setButtonDownUser3(driver::UserFunction fn);
    void setButtonDownUser4(driver::UserFunction fn);
    void setButtonUpHoldUser(driver::UserFunction fn);
    void setButtonDownHoldUser(driver::UserFunction fn);
    void setPurgeTimeInterval(int seconds);
    /// Changes the value without writing it: the key is only read.
    void setShowDeveloperInfo(bool en);
    void setDicomWorklistShowTodayOnly(bool en);
    void setDicomWorklistShowUSOnly(bool en);
    void setQuickExamUpload(bool en);

    // The probe calls address an entry by its position. A caller must not keep an index across
    // addProbe() or removeProbe() without checking it again, since the entry found there may have
    // changed.
    Q_INVOKABLE bool setProbeIP(int index, QString ip);
    Q_INVOKABLE bool setProbeModel(int index, QString model);
    Q_INVOKABLE bool toggleProbeListen(int index);
    Q_INVOKABLE bool setProbeBattery(int index, int level);
    Q_INVOKABLE bool removeProbe(int index);
    Q_INVOKABLE void addProbe();
    // The flag calls take plain int because that is how QML passes enum values. Nothing in the
    // signature stops a number from a different enum, so the caller has to pick the constants that
    // belong to the flag set being asked about.
    Q_INVOKABLE bool isDemographicFieldEnabled(int field) const;
    Q_INVOKABLE void setDemographicField(int field, bool enable);
    Q_INVOKABLE bool overlayOptionsEnabled(int fields) const;
    Q_INVOKABLE void setOverlayOptions(int fields, bool enable);
    Q_INVOKABLE bool displayOptionsEnabled(int fields) const;
    Q_INVOKABLE void setDisplayOptions(int fields, bool enable);

    // These functions wrap the choice lists in a QVariant, which keeps SettingsDataModel out of
    // the property declarations. They are the READ side of the CONSTANT properties, so the wrapped
    // object should stay the same for the life of this one.
    QVariant wifiOptimizationsModel() const;
    QVariant listenPolicyChoicesModel() const;
    QVariant shutdownChoicesModel() const;
    QVariant automatedFreezeChoicesModel() const;
    QVariant bleScanChoicesModel() const;
    QVariant probeEntriesModel() const;
    QVariant purgeTimeChoicesModel() const;
    QVariant buttonFunctionsModel() const;
    QVariant buttonHoldFunctionsModel() const;
    QVariant buttonUserFunctionsModel() const;
    QVariant exportFormatsModel() const;
    QVariant cineLengthChoicesModel() const;

signals:
    // A holder is given the address of its signal, so the parameter type here has to fit the
    // holder's value type; change both together. Signals emitted while the constructor runs reach
    // no outside listener, as nobody can have connected yet. A follower therefore has to read the
    // current value when it connects and not wait for the first signal.
    void wifiDirectChanged(bool en);
    void wifiSearchChanged(bool en);
    void wifi24gChanged(bool en);
    void wifiOptimizationChanged(connectivity::Optimization res);
    void controlsOnLeftChanged(bool en);
    void autoConnectChanged(bool en);
    void quickScanChanged(bool en);
    void showPatientInfoCastChanged(bool en);
    void autoBootChanged(bool en);
    void powerButtonChanged(bool en);
    void soundEnabledChanged(bool en);
    void wakeOnShakeChanged(bool en);
    void listenPolicyChanged(comm::ListenPolicy p);
    void testProbeChanged(bool en);
    void performanceModeChanged(bool en);
    // Carries the slider position of a plain double, so no holder stands behind it. The same holds
    // for performanceModeChanged, grayscaleChanged and purgeTimeIntervalChanged.
    void gammaChanged(double gamma);
    void freezeOnCaptureChanged(bool en);
    void autoCaptureMeasurementsChanged(bool en);
    void retrospectiveCineLengthSecsChanged(int cineLengthSecs);
    void prospectiveCineLengthSecsChanged(int cineLengthSecs);
    void demoVisibilityChanged(bool en);
    void exportCleanImageChanged(bool en);
    void hapticFeedbackChanged(bool en);
    void shutdownTimeoutChanged(int tm);
    void autoFreezeChanged(int tm);
    void stationaryTimeoutChanged(int tm);
    void bleScanTimeoutChanged(int tm);
    void bleScanRetryChanged(int tm);
    void multicastAddressChanged(QString addr);
    void grayscaleChanged(QVariantList grayscale);
    void probeSerialsChanged(QStringList serial);
    // The type is spelled with its full namespace, while the enum signals above use a shorter
    // form. String-based connects compare the type names as text, so both ends must use the same
    // spelling.
    void statusChanged(qov::probe::Status status);
    void purgeTimeIntervalChanged(int purgeTimeInterval_sec);
    void quorvelCastChanged(bool en);
    void pedalFunctionLeftChanged(driver::UserFunction fn);
    void pedalFunctionRightChanged(driver::UserFunction fn);
    void buttonUpChanged(comm::Button fn);
    void buttonDownChanged(comm::Button fn);
    void buttonUpHoldChanged(comm::ButtonHold fn);
    void buttonDownHoldChanged(comm::ButtonHold fn);
    void buttonUpUser1Changed(driver::UserFunction fn);
    void buttonUpUser2Changed(driver::UserFunction fn);
    void buttonUpUser3Changed(driver::UserFunction fn);
    void buttonUpUser4Changed(driver::UserFunction fn);
    void buttonDownUser1Changed(driver::UserFunction fn);
    void buttonDownUser2Changed(driver::UserFunction fn);
    void buttonDownUser3Changed(driver::UserFunction fn);
    void buttonDownUser4Changed(driver::UserFunction fn);
    void buttonUpHoldUserChanged(driver::UserFunction fn);
    void buttonDownHoldUserChanged(driver::UserFunction fn);
    void cloudExportChanged(bool isExport);
    void mediaExportChanged(bool isExport);
    void saveExamLocationChanged(bool saveExamLocation);
    void showDepthChanged(bool show);
    void showFrameRateChanged(bool show);
    void overlayOptionsChanged(process::OverlayChoices choices);
    void displayOptionsChanged(process::OnScreenDisplays choices);
    void headerDemographicsChanged(process::HeaderDemographics fields);
    void exportFormatChanged(process::ExportFormat format);
    void showDeveloperInfoChanged(bool en);
    void dicomWorklistShowTodayOnlyChanged(bool en);
    void dicomWorklistShowUSOnlyChanged(bool en);
    void quickExamUploadChanged(bool en);
    // Unlike the signals around it, this one reports no stored value; it carries a message and its
    // type to whoever presents it.
    void notify(NotificationType type, QString message);
    // Serves both the holder, which stores std::uint32_t, and the Q_PROPERTY, which is declared as
    // uint.
    void totalExamCountChanged(std::uint32_t count);
    void userFeedbackLastPromptChanged(std::uint32_t lastPrompt);
    void userFeedbackSuppressedChanged(bool suppressed);

public slots:
    /// Never below 20 seconds.
    void setRetrospectiveCineLengthSecs(int cineLengthSecs);
    void setProspectiveCineLengthSecs(int cineLengthSecs);
    // Takes the slider position and not the exponent that userGamma() returns. The two scales
    // differ: 1.0 is the upper end of the slider, while its neutral point is 0.5.
    void setGamma(double gamma);
    void setCloudExport(bool isExport);
    void setMediaExport(bool isExport);
    void setSaveExamLocation(bool saveExamLocation);
    // Receives a whole list and not a single pedal, so a sender with one new pedal has to include
    // those already known if they are to stay in what it passes.
    void onUpdateKnownPedals(QStringList list);
    // There is a single remembered device, which is why knownQuorvelCast() returns one string and
    // not a list.
    void addKnownQuorvelCast(QString address);
    /// Forgets the one remembered cast device, whatever the argument.
    void removeKnownQuorvelCast(QString address);
    void increaseTotalExamCount();
    /// Emit on a change only, but write on every call.
    void setUserFeedbackSuppressed(bool suppressed);
    void setUserFeedbackLastPrompt(std::uint32_t lastPrompt);
    /// Feeds the user gamma and the performance mode into the collection.
    void newParameters(qov::CollectionWrapper parameters);

private:
    // The entry shares ownership of its notifiers and assignments, so they stay alive at least as
    // long as it is in the registry. Erasing the entry releases this share; another owner may
    // still keep them.
    struct Producers {
        std::vector<std::shared_ptr<parameter::Notifier>> producers;
        std::shared_ptr<parameter::Assignments> assignments;
    };
    using Registry = std::map<std::weak_ptr<parameter::Collection>, Producers,
                              std::owner_less<std::weak_ptr<parameter::Collection>>>;

    // The return type is deduced, so this function can be called only where its body has already
    // been seen. The body therefore has to come before its first use, in the same source file.
    static auto table();
    // Static, so it works on the field's identity and not on an object: the pointer to member says
    // which field is meant, and a callable that needs an instance has to bring it along. Member is
    // deduced from that pointer.
    template <class Member, class F>
    static void withRow(Member Settings::*member, F&& f);
    // Accepts any field, holder or plain. With &Settings::gamma_ Member becomes double, and with
    // &Settings::wifiDirect_ it becomes PropertyQt<bool>, so the body has to cope with both kinds.
    template <class Member>
    void write(Member Settings::*member);
    // T is deduced from the holder and from the value, and the two must agree exactly. For
    // totalExamCount_ a plain int literal such as 1 does not compile, while std::uint32_t{1} does.
    template <class T>
    bool change(PropertyQt<T> Settings::*member, T value);
    // Takes holders only, as change() does. The purge interval also has a choice list but is a
    // plain int, so it cannot be passed here.
    template <class E>
    bool changeChoice(PropertyQt<E> Settings::*member, E value);
    // Fixed to int holders, the type that all five timeouts share, so it needs no template.
    void changeTimeout(PropertyQt<int> Settings::*member, int value);
    // A plain flag field has no holder that knows its signal, so the caller passes the signal too.
    // Flags is deduced from both: overlayOptions_ goes with overlayOptionsChanged, and pairing it
    // with displayOptionsChanged is rejected at compile time if the two flag types differ.
    template <class Flags>
    bool changeFlags(Flags Settings::*member, int fields, bool enable,
                     void (Settings::*signal)(Flags));
    void readAll(bool readable);
    void refreshScanOptions();
    // A weak key does not leave the map when its collection is destroyed. Until such an entry is
    // erased, it goes on holding its notifiers and assignments.
    void dropGoneCollections();
    void afterProbeChange(int index, bool serialsChanged);

    // A reference and not an owner: the QSettings object must outlive this one, since every later
    // write needs it.
    QSettings& settings_;
    // Choice lists, before the keys they check.
    SettingsDataModel* wifiOptimizations_;
    // These pointers have no initializer, so the constructor must set each of them before a value
    // is checked against its list. Members are initialized in the order of declaration, whatever
    // order the constructor's list uses, so moving these below the holders would change when they
    // become usable.
    SettingsDataModel* listenPolicyChoices_;
    SettingsDataModel* exportFormats_;
    SettingsDataModel* shutdownChoices_;
    SettingsDataModel* automatedFreezeChoices_;
    SettingsDataModel* bleScanChoices_;
    SettingsDataModel* buttonUserFunctions_;
    SettingsDataModel* buttonFunctions_;
    SettingsDataModel* buttonHoldFunctions_;
    SettingsDataModel* purgeTimeChoices_;
    SettingsDataModel* cineLengthChoices_;

    // Each holder receives this while the object is still under construction. That works because
    // the QObject base is complete before any member is initialized. The last argument is the
    // value held before the constructor reads the stored keys.
    PropertyQt<bool> wifiDirect_{this, &Settings::wifiDirectChanged, false};
    PropertyQt<bool> wifiSearch_{this, &Settings::wifiSearchChanged, false};
    PropertyQt<bool> wifi24g_{this, &Settings::wifi24gChanged, false};
    PropertyQt<connectivity::Optimization> wifiOptimization_{
        this, &Settings::wifiOptimizationChanged, connectivity::Optimization::nextBand};
    PropertyQt<bool> controlsOnLeft_{this, &Settings::controlsOnLeftChanged, false};
    // The one bool in this class that starts as true.
    PropertyQt<bool> autoConnect_{this, &Settings::autoConnectChanged, true};
    PropertyQt<bool> quickScan_{this, &Settings::quickScanChanged, false};
    PropertyQt<bool> showPatientInfoCast_{this, &Settings::showPatientInfoCastChanged, false};
    PropertyQt<bool> autoBoot_{this, &Settings::autoBootChanged, false};
    PropertyQt<bool> powerButton_{this, &Settings::powerButtonChanged, false};
    PropertyQt<bool> soundEnabled_{this, &Settings::soundEnabledChanged, false};
    PropertyQt<bool> wakeOnShake_{this, &Settings::wakeOnShakeChanged, false};
    PropertyQt<comm::ListenPolicy> listenPolicy_{this, &Settings::listenPolicyChanged,
                                                 comm::ListenPolicy::disabled};
    PropertyQt<bool> testProbe_{this, &Settings::testProbeChanged, false};
    // Starts at the neutral slider position, so the image is not altered before a stored value has
    // been read.
    double gamma_ = 0.5;
    PropertyQt<bool> freezeOnCapture_{this, &Settings::freezeOnCaptureChanged, false};
    PropertyQt<bool> autoCaptureMeasurements_{this, &Settings::autoCaptureMeasurementsChanged,
                                              false};
    bool performanceMode_ = false;
    // The starting 0 lies below the 20 seconds that the setter enforces; it is just a placeholder
    // for the time before the keys are read.
    PropertyQt<int> retrospectiveCineLengthSecs_{this,
                                                 &Settings::retrospectiveCineLengthSecsChanged, 0};
    PropertyQt<int> prospectiveCineLengthSecs_{this, &Settings::prospectiveCineLengthSecsChanged,
                                               0};
    PropertyQt<bool> demoVisibility_{this, &Settings::demoVisibilityChanged, false};
    PropertyQt<process::ExportFormat> exportFormat_{this, &Settings::exportFormatChanged,
                                                    process::ExportFormat::dicom};
    PropertyQt<bool> exportCleanImage_{this, &Settings::exportCleanImageChanged, false};
    PropertyQt<bool> hapticFeedback_{this, &Settings::hapticFeedbackChanged, false};
    PropertyQt<int> shutdownTimeout_{this, &Settings::shutdownTimeoutChanged, 0};
    PropertyQt<int> autoFreeze_{this, &Settings::autoFreezeChanged, 0};
    PropertyQt<int> stationaryTimeout_{this, &Settings::stationaryTimeoutChanged, 0};
    PropertyQt<int> bleScanTimeout_{this, &Settings::bleScanTimeoutChanged, 0};
    PropertyQt<int> bleScanRetry_{this, &Settings::bleScanRetryChanged, 0};
    PropertyQt<QString> multicastAddress_{this, &Settings::multicastAddressChanged, QString()};
    QVariantList grayscale_;
    PropertyQt<bool> quorvelCast_{this, &Settings::quorvelCastChanged, false};
    PropertyQt<driver::UserFunction> pedalFunctionLeft_{this, &Settings::pedalFunctionLeftChanged,
                                                        driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> pedalFunctionRight_{this, &Settings::pedalFunctionRightChanged,
                                                         driver::UserFunction::disabled};
    PropertyQt<comm::Button> buttonUp_{this, &Settings::buttonUpChanged, comm::Button::disabled};
    PropertyQt<comm::Button> buttonDown_{this, &Settings::buttonDownChanged,
                                         comm::Button::disabled};
    PropertyQt<comm::ButtonHold> buttonUpHold_{this, &Settings::buttonUpHoldChanged,
                                               comm::ButtonHold::disabled};
    PropertyQt<comm::ButtonHold> buttonDownHold_{this, &Settings::buttonDownHoldChanged,
                                                 comm::ButtonHold::disabled};
    PropertyQt<driver::UserFunction> buttonUpUser1_{this, &Settings::buttonUpUser1Changed,
                                                    driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonUpUser2_{this, &Settings::buttonUpUser2Changed,
                                                    driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonUpUser3_{this, &Settings::buttonUpUser3Changed,
                                                    driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonUpUser4_{this, &Settings::buttonUpUser4Changed,
                                                    driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonDownUser1_{this, &Settings::buttonDownUser1Changed,
                                                      driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonDownUser2_{this, &Settings::buttonDownUser2Changed,
                                                      driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonDownUser3_{this, &Settings::buttonDownUser3Changed,
                                                      driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonDownUser4_{this, &Settings::buttonDownUser4Changed,
                                                      driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonUpHoldUser_{this, &Settings::buttonUpHoldUserChanged,
                                                       driver::UserFunction::disabled};
    PropertyQt<driver::UserFunction> buttonDownHoldUser_{this, &Settings::buttonDownHoldUserChanged,
                                                         driver::UserFunction::disabled};
    // The flag sets are kept as plain values and not in holders, which is why their changes go
    // through changeFlags() with an explicit signal.
    process::HeaderDemographics headerDemographics_;
    process::OverlayChoices overlayOptions_;
    process::OnScreenDisplays displayOptions_;
    int purgeTimeInterval_ = 0;
    PropertyQt<bool> cloudExport_{this, &Settings::cloudExportChanged, false};
    PropertyQt<bool> mediaExport_{this, &Settings::mediaExportChanged, false};
    PropertyQt<bool> saveExamLocation_{this, &Settings::saveExamLocationChanged, false};
    PropertyQt<bool> showDeveloperInfo_{this, &Settings::showDeveloperInfoChanged, false};
    PropertyQt<bool> dicomWorklistShowTodayOnly_{this, &Settings::dicomWorklistShowTodayOnlyChanged,
                                                 false};
    PropertyQt<bool> dicomWorklistShowUSOnly_{this, &Settings::dicomWorklistShowUSOnlyChanged,
                                              false};
    PropertyQt<bool> quickExamUpload_{this, &Settings::quickExamUploadChanged, false};
    PropertyQt<bool> userFeedbackSuppressed_{this, &Settings::userFeedbackSuppressedChanged, false};
    PropertyQt<std::uint32_t> userFeedbackLastPrompt_{this,
                                                      &Settings::userFeedbackLastPromptChanged, 0u};
    PropertyQt<std::uint32_t> totalExamCount_{this, &Settings::totalExamCountChanged, 0u};
    // Has no setter and no signal, in line with the CONSTANT property that exposes it.
    QStringList knownCloudEndpoints_;

    // std::weak_ptr has no less-than operator, so the map orders its keys by owner. That order
    // does not change when a collection expires, so the map stays valid and dead entries can still
    // be found and erased.
    Registry producers_;
    // Null until it is assigned during construction; probeEntries() dereferences it without a
    // check.
    ProbeEntries* probeEntries_ = nullptr;
};

} // namespace qov::model
