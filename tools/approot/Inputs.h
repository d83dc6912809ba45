/*
 * Holds observable values with their starting state and no logic of its own. Each property is
 * built with this object, its change signal and an initial value; users read it with get and write
 * it with set. Road shows both directions: buildAccount copies the account's user, servers and
 * patient folder in here, and accountSettled reads them back to see whether a sign-in has arrived.
 * A new value takes both a property and a signal of the same type.
 */
#pragma once

// What the user interface and the host would hand the controllers as observable values: the
// application's state, the user's scanner, Wi-Fi and capture settings, the signed-in user and
// the DICOM servers. The composition owns one; the road changes values as a user would.

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/ConnectivityEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/enumsqt/EnumMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "gui/cloud/records/DicomServer.h"
#include "gui/cloud/records/ProbeInfo.h"
#include "gui/cloud/records/UserInfo.h"
#include "gui/usersettings/Settings.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace qov::approot {

class Inputs : public QObject {
    Q_OBJECT

public:
    // The properties' initialisers run before the constructor's body, so every starting value is
    // in place before the types are registered.
    Inputs();

    PropertyQt<Qt::ApplicationState> applicationState{this, &Inputs::applicationStateChanged,
                                                      Qt::ApplicationActive};

    // The scanner settings the connection procedure pushes.
    PropertyQt<bool> wifiDirect{this, &Inputs::wifiDirectChanged, false};
    PropertyQt<bool> wifi24g{this, &Inputs::wifi24gChanged, false};
    PropertyQt<bool> developer{this, &Inputs::developerChanged, false};
    PropertyQt<comm::ListenPolicy> listenPolicy{this, &Inputs::listenPolicyChanged,
                                                comm::ListenPolicy::disabled};
    PropertyQt<bool> autoBoot{this, &Inputs::autoBootChanged, false};
    PropertyQt<bool> powerButton{this, &Inputs::powerButtonChanged, false};
    PropertyQt<bool> soundEnabled{this, &Inputs::soundEnabledChanged, false};
    PropertyQt<bool> wakeOnShake{this, &Inputs::wakeOnShakeChanged, false};
    PropertyQt<bool> wifiSearch{this, &Inputs::wifiSearchChanged, false};
    PropertyQt<bool> testProbe{this, &Inputs::testProbeChanged, false};
    PropertyQt<int> shutdownTimeout{this, &Inputs::shutdownTimeoutChanged, 600};
    PropertyQt<int> autoFreeze{this, &Inputs::autoFreezeChanged, 0};
    PropertyQt<int> stationaryTimeout{this, &Inputs::stationaryTimeoutChanged, 5};
    PropertyQt<comm::Button> buttonUp{this, &Inputs::buttonUpChanged, comm::Button::disabled};
    // The press and the hold of a button are separate settings, and the defaults differ per
    // button: down freezes on a press and does nothing on a hold, while up does nothing on a press
    // and shuts down on a hold.
    PropertyQt<comm::Button> buttonDown{this, &Inputs::buttonDownChanged, comm::Button::freeze};
    PropertyQt<comm::ButtonHold> buttonUpHold{this, &Inputs::buttonUpHoldChanged,
                                              comm::ButtonHold::shutdown};
    PropertyQt<comm::ButtonHold> buttonDownHold{this, &Inputs::buttonDownHoldChanged,
                                                comm::ButtonHold::disabled};

    // Discovery.
    PropertyQt<bool> findingPedals{this, &Inputs::findingPedalsChanged, false};
    // Starts true, so an owner that never reports on the system's services does not leave this
    // value saying they are missing.
    PropertyQt<bool> systemServicesReady{this, &Inputs::systemServicesReadyChanged, true};
    PropertyQt<int> bleScanTimeout{this, &Inputs::bleScanTimeoutChanged, 5};
    PropertyQt<int> bleScanRetry{this, &Inputs::bleScanRetryChanged, 1};
    PropertyQt<bool> listenConnected{this, &Inputs::listenConnectedChanged, false};
    // Peripherals other than scanners.
    PropertyQt<bool> castAutoConnect{this, &Inputs::castAutoConnectChanged, false};
    // Pedals use the same driver::UserFunction type that the core's user function signal carries,
    // so a pedal's action and one asked for at the scanner are expressed alike.
    PropertyQt<driver::UserFunction> pedalLeft{this, &Inputs::pedalLeftChanged,
                                               driver::UserFunction::freeze};
    PropertyQt<driver::UserFunction> pedalRight{this, &Inputs::pedalRightChanged,
                                                driver::UserFunction::captureImage};

    PropertyQt<connectivity::Optimization> wifiOptimization{this, &Inputs::wifiOptimizationChanged,
                                                            connectivity::Optimization::nextBand};

    // The signed-in user, the settings the automatic selection reads, and the servers.
    PropertyQt<UserSettingsPtr> userSettings{this, &Inputs::userSettingsChanged, nullptr};
    PropertyQt<bool> quickScan{this, &Inputs::quickScanChanged, true};
    // Null stands for nobody signed in. Road::accountSettled takes a sign-out as complete when
    // this is null and patientDir is empty, so both have to be cleared.
    PropertyQt<cloud::UserPtr> user{this, &Inputs::userChanged, nullptr};
    /// A sign-in under way: from its request until the answer of the last one asked (an earlier
    /// one's answer changes nothing); the user it answers is given in the turn it ends.
    PropertyQt<bool> signingIn{this, &Inputs::signingInChanged, false};
    /// The user's probes in the cloud: they give a probe its institution and station name.
    PropertyQt<cloud::ProbesPtr> probes{this, &Inputs::probesChanged, nullptr};
    // Null and an empty list differ: Road::accountSettled waits for a non-null list after a
    // sign-in, so an account without servers has to hand over an empty one. The list is const and
    // shared; a change is a new list set here, as Road::sendToDicom does, not an edit in place.
    PropertyQt<cloud::DicomServersPtr> dicomServers{this, &Inputs::dicomServersChanged, nullptr};

    // Capture, export and upload.
    PropertyQt<bool> controlsOnLeft{this, &Inputs::controlsOnLeftChanged, false};
    PropertyQt<bool> autoCaptureMeasurements{this, &Inputs::autoCaptureMeasurementsChanged, false};
    /// The cine slider's stretch for a cine capture, in seconds.
    PropertyQt<int> cineLengthSecs{this, &Inputs::cineLengthSecsChanged, 3};
    PropertyQt<bool> freezeOnCapture{this, &Inputs::freezeOnCaptureChanged, false};
    PropertyQt<bool> exportCleanImage{this, &Inputs::exportCleanImageChanged, false};
    // Starts true and is left so by the road, whose uploads run against local peers.
    PropertyQt<bool> online{this, &Inputs::onlineChanged, true};
    // Empty stands for no folder. With an account, the road takes the path from the account's
    // cache; without one, it sets a fixed folder below its own.
    PropertyQt<QString> patientDir{this, &Inputs::patientDirChanged, QString()};

    // The patient form and the end of the exam.
    PropertyQt<QStringList> mandatoryFields{this, &Inputs::mandatoryFieldsChanged, QStringList()};
    PropertyQt<bool> operatorIdVisible{this, &Inputs::operatorIdVisibleChanged, false};
    // Road::exportExam relies on this default: it waits for PNG pictures without choosing a
    // format, and asks for DICOM files separately from the completed list.
    PropertyQt<process::ExportFormat> exportFormat{this, &Inputs::exportFormatChanged,
                                                   process::ExportFormat::png};
    PropertyQt<bool> allowCloud{this, &Inputs::allowCloudChanged, true};
    PropertyQt<bool> allowExport{this, &Inputs::allowExportChanged, true};
    // The road leaves this and exportMedia at true and requests neither the first media export nor
    // the cloud upload itself; exportExam and sendToCloud just wait for the results.
    PropertyQt<bool> exportCloud{this, &Inputs::exportCloudChanged, true};
    PropertyQt<bool> exportMedia{this, &Inputs::exportMediaChanged, true};
    PropertyQt<bool> saveLocation{this, &Inputs::saveLocationChanged, false};

signals:
    // Each signal carries the value type of the property it is given to above, so a slot receives
    // the new value without reading the property back.
    void applicationStateChanged(Qt::ApplicationState state);
    void wifiDirectChanged(bool);
    void wifi24gChanged(bool);
    void developerChanged(bool);
    void listenPolicyChanged(comm::ListenPolicy);
    void autoBootChanged(bool);
    void powerButtonChanged(bool);
    void soundEnabledChanged(bool);
    void wakeOnShakeChanged(bool);
    void wifiSearchChanged(bool);
    void testProbeChanged(bool);
    void shutdownTimeoutChanged(int);
    void autoFreezeChanged(int);
    void stationaryTimeoutChanged(int);
    void buttonUpChanged(comm::Button);
    void buttonDownChanged(comm::Button);
    void buttonUpHoldChanged(comm::ButtonHold);
    void buttonDownHoldChanged(comm::ButtonHold);
    void findingPedalsChanged(bool);
    void systemServicesReadyChanged(bool);
    void bleScanTimeoutChanged(int);
    void bleScanRetryChanged(int);
    void listenConnectedChanged(bool);
    void castAutoConnectChanged(bool);
    void pedalLeftChanged(driver::UserFunction);
    void pedalRightChanged(driver::UserFunction);
    // moc records parameter types as they are spelled here, so a string-based connection to this
    // signal has to use the namespace-qualified name.
    void wifiOptimizationChanged(qov::connectivity::Optimization);
    void userSettingsChanged(UserSettingsPtr);
    void quickScanChanged(bool);
    // A shared pointer is carried, not a copy of the user: editing the object behind it changes no
    // property and sends no signal.
    void userChanged(cloud::UserPtr);
    void signingInChanged(bool);
    void probesChanged(cloud::ProbesPtr);
    void dicomServersChanged(cloud::DicomServersPtr);
    void controlsOnLeftChanged(bool);
    void autoCaptureMeasurementsChanged(bool);
    void cineLengthSecsChanged(int);
    void freezeOnCaptureChanged(bool);
    void exportCleanImageChanged(bool);
    void onlineChanged(bool);
    // A folder change belongs after userChanged for the same user; Road::buildAccount forwards
    // them in the account cache's order.
    void patientDirChanged(QString);
    void mandatoryFieldsChanged(QStringList);
    void operatorIdVisibleChanged(bool);
    void exportFormatChanged(process::ExportFormat);
    void allowCloudChanged(bool);
    void allowExportChanged(bool);
    void exportCloudChanged(bool);
    void exportMediaChanged(bool);
    void saveLocationChanged(bool);
};

} // namespace qov::approot
