// The scanning road: Bluetooth discovery and the connection procedure, the phone's Wi-Fi,
// the TCP link, the application's loading and parsing, the context switch, the core update
// and the frames through the processors and the cine to the image hub.

#include "tools/approot/Composition.h"
#include "tools/approot/CoreConnection.h"

#include "core/cine/Cine.h"
#include "core/cine/CineCapture.h"
#include "core/crypto/AppSSL.h"
#include "core/driver/CreateDriver.h"
#include "core/facade/Core.h"
#include "core/parameter/Collection.h"
#include "core/processing/LinkProducer.h"
#include "core/processing/Processors.h"
#include "core/thread/FunctionQueue.h"
#include "gui/audio/AudioSampling.h"
#include "gui/bluetooth/devices/Discovery.h"
#include "gui/bluetooth/devices/FindDevices.h"
#include "gui/bluetooth/devices/Pedal.h"
#include "gui/driverhooks/FrameSize.h"
#include "gui/imageutilities/Files.h"
#include "gui/parameter/CollectionHolder.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/ParameterProvider.h"
#include "gui/peripheral/Cast.h"
#include "gui/probe/Bluetooth.h"
#include "gui/probe/Connectivity.h"
#include "gui/probe/Selector.h"
#include "gui/probemodels/Pedal.h"
#include "gui/scanning/BlockSequences.h"
#include "gui/scanning/CineFreeze.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/ContextSwitch.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/LinkLoss.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/settingsmodels/Workflows.h"
#include "gui/wifi/Controller.h"
#include "gui/wifi/CurrentNetwork.h"
#include "gui/wifi/Manager.h"
#include "gui/workflow/AutoSelect.h"
#include "gui/workflow/DoParse.h"
#include "gui/workflow/Loader.h"
#include "gui/workflow/Parser.h"

#include <QDir>

namespace qov::approot {

void Composition::buildScanning() {
    core_ = std::make_unique<Core>(createDriver(0), &jpegFrameSize);
    cine_ = std::make_unique<Cine>(20, 20);
    cineCapture_ = std::make_unique<CineCapture>(*cine_);
    cineFreeze_ = std::make_unique<CineFreeze>(*cine_);
    processors_ = std::make_unique<Processors>(std::make_shared<const process::AudioSampling>(),
                                               &imageutilities::decodeImage);
    // The main parameter context, whose changes update their watchers through the queue.
    parameterProvider_ = std::make_unique<ParameterProvider>(QSizeF(640, 480), queue_, nullptr);
    parameterProvider_->setContexts({parameter::ContextInfo{parameter::Context::main, {}}});
    parameters_ = parameterProvider_->buildContext(parameter::Context::main)->wrapper().collection;
    // The user's automatic gain, which no preset holds.
    parameters_->get("autoGainEnabled")->setValue(false);

    const auto host = setup_.host;
    currentNetwork_ = std::make_unique<wifi::CurrentNetwork>(
        [host](wifi::Report report) { return wifi::makePollingController(host, report); });
    wifiManager_ = std::make_unique<wifi::Manager>(currentNetwork_->currentNetwork(),
                                                   currentNetwork_->canReadSSID());
    connectTcp_ = std::make_unique<ConnectTCP>(std::make_unique<CoreConnection>(*core_), queue_,
                                               inputs_.applicationState);
    bluetooth_ = std::make_unique<probe::Bluetooth>(
        probe::Bluetooth::Confirm(), inputs_.wifiDirect, inputs_.wifi24g, inputs_.developer,
        inputs_.listenPolicy, inputs_.autoBoot, inputs_.powerButton, inputs_.soundEnabled,
        inputs_.wakeOnShake, inputs_.wifiSearch, inputs_.testProbe, inputs_.shutdownTimeout,
        inputs_.autoFreeze, inputs_.stationaryTimeout, inputs_.buttonUp, inputs_.buttonDown,
        inputs_.buttonUpHold, inputs_.buttonDownHold, currentNetwork_->currentNetwork(), nullptr,
        setup_.stack);
    findingControl_ = std::make_unique<probe::FindingControl>(
        PropertyQt<bool>(bluetooth_.get(), &probe::Bluetooth::searchForSelectedScannerChanged,
                         bluetooth_->searchForSelectedScanner()));
    discovery_ = std::make_unique<bluetooth::Discovery>(findingControl_->findingProbesProperty(),
                                                        inputs_.findingPedals);
    findDevices_ = std::make_unique<bluetooth::FindDevices>(
        discovery_->active(), inputs_.systemServicesReady, inputs_.bleScanTimeout,
        inputs_.bleScanRetry, nullptr, setup_.stack);
    casts_ = std::make_unique<peripheral::Cast>(inputs_.castAutoConnect, QString(), nullptr,
                                                setup_.stack);
    const auto stack = setup_.stack;
    pedals_ = std::make_unique<model::Pedal>(inputs_.pedalLeft, inputs_.pedalRight, QStringList(),
                                             nullptr, [stack](const QBluetoothDeviceInfo& info) {
                                                 return std::make_shared<bluetooth::Pedal>(
                                                     info, nullptr, stack);
                                             });
    connectivity_ = std::make_unique<probe::Connectivity>(inputs_.wifiDirect, inputs_.wifi24g,
                                                          connectTcp_->isConnected());
    selector_ =
        std::make_unique<probe::Selector>(connectTcp_->isConnected(), inputs_.listenConnected);

    autoSelect_ = std::make_unique<workflow::AutoSelect>(inputs_.userSettings, inputs_.quickScan);
    workflows_ = std::make_unique<model::Workflows>(nullptr);
    loader_ = std::make_unique<workflow::Loader>();
    parse_ = std::make_unique<workflow::DoParse>(queue_, workflow::makeServiceParser(),
                                                 QDir(setup_.presetRoot));
    contextSwitch_ = std::make_unique<ContextSwitch>(false, queue_);
    coreUpdate_ =
        std::make_unique<CoreUpdate>(CoreUpdate::AskUser(), inputs_.applicationState, core_.get(),
                                     queue_, connectTcp_->isConnected(), inputs_.wifiOptimization);
    imageHub_ = std::make_unique<ScanningMain>(
        queue_,
        [this](const ScanningMain::ProbeSlot& slot) {
            return contextSwitch_->probeOutput().signal().connect(slot);
        },
        cine_.get(), *cine_);
    // The scanning page holds imaging while the user, a lost link, the scanner's own stop or a
    // capture froze it, or while the page is not in use; the cine freezes at once, before the
    // scanner is told, which may have gone silent. A hold for a relayed stop of the scanner's
    // is marked: the cine has followed the scanner's reports already, and a run of its own
    // since then is not undone.
    scanningPage_ = std::make_unique<ScanningModel>(
        [this](bool held) {
            cineFreeze_->onImagingHeld(held, relayingScannersStop_);
            coreUpdate_->setImagingHeld(held);
        },
        inputs_.freezeOnCapture, imageHub_->spectrumIsMProperty());
    // The loss freezes the cine through the same gate as every other freeze.
    linkLoss_ = std::make_unique<LinkLoss>(connectTcp_->isConnected(), inputs_.applicationState,
                                           selector_->currentProbeSerial());
}

void Composition::wireScanning() {
    // Frames: core, processors, cine; the scanner's freeze reports and the answer to a run
    // request set the cine where they change its state (a stale run report leaves what the
    // user froze).
    linkProducer(links_, *core_, *processors_, *cine_);
    links_.emplace_back(core_->freezeSignal().connect(
        [freeze = cineFreeze_.get()](const FreezeInfo& info) { freeze->onScannerReport(info); }));
    connect(coreUpdate_.get(), &CoreUpdate::onSequenceStarted, cineFreeze_.get(),
            &CineFreeze::onSequenceStarted);

    // Discovery feeds the procedures of the scanners it finds, and lets them forget the
    // ones a whole scan did not see.
    connect(findDevices_.get(), &bluetooth::FindDevices::probeFound, bluetooth_.get(),
            &probe::Bluetooth::onProbeFound);
    connect(findDevices_.get(), &bluetooth::FindDevices::discoveryComplete, bluetooth_.get(),
            &probe::Bluetooth::onDiscoveryComplete);
    connect(findDevices_.get(), &bluetooth::FindDevices::castFound, casts_.get(),
            &peripheral::Cast::onFound);
    connect(findDevices_.get(), &bluetooth::FindDevices::discoveryComplete, casts_.get(),
            &peripheral::Peripheral::onDiscoveryComplete);
    connect(findDevices_.get(), &bluetooth::FindDevices::pedalFound, pedals_.get(),
            &model::Pedal::onFound);
    connect(findDevices_.get(), &bluetooth::FindDevices::discoveryComplete, pedals_.get(),
            &model::Pedal::onDiscoveryComplete);

    // The user's choice, the connection procedure and the scanner's network.
    connect(selector_.get(), &probe::Selector::connectToRealProbe, connectivity_.get(),
            &probe::Connectivity::onConnectToProbe);
    connect(selector_.get(), &probe::Selector::powerOffProbe, bluetooth_.get(),
            &probe::Bluetooth::onPowerOffProbe);
    connect(selector_.get(), &probe::Selector::clearNetwork, bluetooth_.get(),
            &probe::Bluetooth::onClearNetwork);
    connect(connectivity_.get(), &probe::Connectivity::bluetoothProbeChanged, bluetooth_.get(),
            &probe::Bluetooth::onConnectToProbe);
    connect(bluetooth_.get(), &probe::Bluetooth::probeNetworkChanged, connectivity_.get(),
            &probe::Connectivity::newProbeNetwork);
    connect(bluetooth_.get(), &probe::Bluetooth::errorOccurred, connectivity_.get(),
            &probe::Connectivity::onErrorOccurred);
    connect(bluetooth_.get(), &probe::Bluetooth::probeShutdown, connectivity_.get(),
            &probe::Connectivity::onProbeShutdown);
    connect(connectTcp_.get(), &ConnectTCP::probeGrabbed, connectivity_.get(),
            &probe::Connectivity::onProbeGrabbed);
    connect(connectivity_.get(), &probe::Connectivity::probeNetworkChanged, selector_.get(),
            &probe::Selector::setRealProbeNetwork);
    connect(connectivity_.get(), &probe::Connectivity::connectionPausedChanged, wifiManager_.get(),
            &wifi::Manager::setConnectionPaused);
    connect(selector_.get(), &probe::Selector::probeNetworkChanged, wifiManager_.get(),
            &wifi::Manager::onProbeNetworkChanged);
    // The phone on the scanner's network: the TCP link follows.
    connect(wifiManager_.get(), &wifi::Manager::connectControl, connectTcp_.get(),
            &ConnectTCP::connectTo);
    bluetooth_->onSsl(identity_);
    bluetooth_->onNewUser(setup_.folder, QStringLiteral("road user"));
    connectTcp_->sslInitialized(QByteArray::fromStdString(identity_->privateKeyPath()),
                                QByteArray::fromStdString(identity_->certificatePath()),
                                QByteArray::fromStdString(identity_->passphrase()));

    // Activation: once the link is up, the scanner's model (from its device information)
    // chooses the application.
    connect(bluetooth_.get(), &probe::Bluetooth::statusChanged, this,
            [this](const probe::Status& status) {
                if (status.info.serial == bluetooth_->currentProbeSerial() &&
                    !status.info.model.isEmpty()) {
                    scannerModel_ = status.info.model;
                    scannerModelSerial_ = status.info.serial;
                }
            });
    connect(connectTcp_.get(), &ConnectTCP::connected, this, [this] {
        const QString serial = selector_->currentProbeSerial();
        if (serial == scannerSerial_ || scannerModel_.isEmpty() || scannerModelSerial_ != serial) {
            return; // a link that came back keeps the session's application
        }
        scannerSerial_ = serial;
        autoSelect_->onProbeActivated(serial, scannerModel_, probe::ConnectFor::control);
    });
    // Another scanner: the application held is the last scanner's, and so are the scripts and
    // probe records the core update would upload to the new one. Clearing the application
    // withdraws them (its empty script output reaches the core update); the next link,
    // whichever scanner it reaches, chooses an application anew, by that scanner's own model.
    connect(selector_.get(), &probe::Selector::currentProbeSerialChanged, this,
            [this](const QString& serial) {
                // Whether or not its link came up, the last scanner's model is not this one's.
                if (serial != scannerModelSerial_) {
                    scannerModel_.clear();
                    scannerModelSerial_.clear();
                }
                if (scannerSerial_.isEmpty() || serial == scannerSerial_) {
                    return;
                }
                scannerSerial_.clear();
                loader_->onUnloadWorkflow();
            });
    connect(autoSelect_.get(), &workflow::AutoSelect::loadWorkflow, workflows_.get(),
            &model::Workflows::onAutoSelect);
    connect(autoSelect_.get(), &workflow::AutoSelect::unloadWorkflow, loader_.get(),
            &workflow::Loader::onUnloadWorkflow);
    connect(workflows_.get(), &model::Workflows::loadApplication, loader_.get(),
            &workflow::Loader::loadApplication);

    // Loading and parsing: the context switch learns the control first, the parser's
    // results come back through the queue.
    contextSwitch_->newParameters(CollectionWrapper{parameters_});
    connect(loader_.get(), &workflow::Loader::controlLoaded, contextSwitch_.get(),
            [this](const ControlPtr& control, const StreamsPtr& streams, const QString& model) {
                contextSwitch_->loaded(control, streams, model);
                parse_->loaded(control, streams, model);
            });
    connect(loader_.get(), &workflow::Loader::clearApplication, contextSwitch_.get(), [this] {
        parse_->clear();
        contextSwitch_->clearApplication();
    });
    connect(parse_.get(), &workflow::DoParse::newSequences, contextSwitch_.get(),
            &ContextSwitch::newSequences);
    connect(parse_.get(), &workflow::DoParse::updatedSequences, contextSwitch_.get(),
            &ContextSwitch::updatedSequences);
    connect(parse_.get(), &workflow::DoParse::newBlocks, contextSwitch_.get(),
            &ContextSwitch::newBlocks);
    connect(parse_.get(), &workflow::DoParse::updatedBlocks, contextSwitch_.get(),
            &ContextSwitch::updatedBlocks);
    links_.push_back(feedBlockSequences(*contextSwitch_, queue_));
    links_.emplace_back(contextSwitch_->scriptOutput().signal().connect(
        [this](const auto& script, const auto& sequences, const auto& probe, const auto&,
               const auto& controls, const auto& texts) {
            coreUpdate_->setScripts(script, sequences, probe, controls, texts);
        }));

    // Errors, as one text each.
    connect(contextSwitch_.get(), &ContextSwitch::onError, this, &Composition::error);
    connect(coreUpdate_.get(), &CoreUpdate::onError, this,
            [this](const std::string& text) { emit error(QString::fromStdString(text)); });
    connect(connectTcp_.get(), &ConnectTCP::onError, this, &Composition::error);

    // The scanner's own freezes and runs (its button, a shake, its automatic freezes) reach
    // the scanning page; the reports of the runs and stops the application asked change
    // nothing there. A lost link reaches it too; a change of scanner is no loss.
    connect(coreUpdate_.get(), &CoreUpdate::onProbeRunStop, scanningPage_.get(),
            [this](const FreezeInfo& info) {
                relayingScannersStop_ = !info.running;
                scanningPage_->onProbeRunStop(info);
                relayingScannersStop_ = false;
            });
    connect(selector_.get(), &probe::Selector::currentProbeSerialChanged, linkLoss_.get(),
            &LinkLoss::onChosenScanner);
    connect(linkLoss_.get(), &LinkLoss::lost, cineFreeze_.get(), &CineFreeze::onLinkLost);
    connect(linkLoss_.get(), &LinkLoss::lost, scanningPage_.get(), &ScanningModel::onLinkLost);
}

void Composition::chooseScanner(const QString& serial) {
    selector_->onConnectToProbe(serial, probe::ConnectFor::control);
}

void Composition::setImagingHeld(bool held) {
    if (scanningPage_->frozen() != held) {
        scanningPage_->toggleFreeze();
    }
}

} // namespace qov::approot
