#pragma once

// The headless composition root of the application road: builds the controllers of a
// scanning session, an exam and its upload, and wires them as an embedding application
// does, with Qt signals and slots, constructor arguments and observable values. Nothing here
// is linked into the plugin. What stands outside the library (the Bluetooth stack, the host,
// the exam store, the cloud client) comes in through `Setup`.

#include "tools/approot/Inputs.h"

#include "gui/measure/geometry/ScreenMeasurement.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <boost/signals2/connection.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov {
class Cine;
class CineCapture;
class CineFreeze;
class ConnectTCP;
class ContextSwitch;
class Core;
class CoreUpdate;
class FunctionQueue;
class LinkLoss;
class ParameterProvider;
class Processors;
class ScanningMain;
class ScanningModel;
class AppSSL;
namespace bluetooth {
class Discovery;
class FindDevices;
class Stack;
} // namespace bluetooth
namespace cloud {
class ICloud;
} // namespace cloud
namespace parameter {
class Collection;
} // namespace parameter
namespace patient {
class IStorage;
class StorageDir;
} // namespace patient
namespace probe {
class Bluetooth;
class Connectivity;
class FindingControl;
class Selector;
} // namespace probe
namespace system {
class Host;
} // namespace system
namespace wifi {
class CurrentNetwork;
class Manager;
} // namespace wifi
namespace workflow {
class AutoSelect;
class DoParse;
class Loader;
} // namespace workflow
namespace peripheral {
class Cast;
} // namespace peripheral
namespace model {
class Capture;
class CineSlider;
class CurrentExam;
class Pedal;
class Resume;
class Workflows;
} // namespace model
namespace measure {
class Engine;
class PinnedLabels;
} // namespace measure
class EndExamModel;
class PatientModel;
namespace dicom {
class InstitutionServers;
class Network;
class Uploader;
} // namespace dicom
namespace file {
class ExportDelegator;
class ExportQueue;
} // namespace file
namespace upload {
class Accumulator;
class CloudDelegator;
class CloudQueue;
class CompletedController;
class CompletedModel;
class UploadModel;
} // namespace upload
} // namespace qov

namespace qov::approot {

class CoreConnection;
class FolderStore;

/// What the embedding application supplies.
struct Setup {
    /// The application's private folder: its TLS identity and, through the store factory,
    /// its exams. A second composition over the same folder finds what the first left.
    QString folder;
    /// The Bluetooth LE stack and the host's services.
    std::shared_ptr<bluetooth::Stack> stack;
    std::shared_ptr<system::Host> host;
    /// The exam store over a patient folder, asked once for each folder the signed-in user
    /// gives; the composition keeps them while it lives.
    std::function<std::shared_ptr<patient::IStorage>(const QString& folder)> makeStorage;
    /// Where one exam store once served every user (empty: none): the first patient folder
    /// takes it over.
    QString singleStore;
    /// The signed-in user's cloud client (may be null: nothing is uploaded).
    std::shared_ptr<cloud::ICloud> cloud;
    /// Where the application's preset files are read (the embedded tree by default).
    QString presetRoot = QStringLiteral(":");
    /// The upload's tick and the transfers' inactivity limit (the library's defaults).
    int uploadTickMs = 2000;
    int transferInactivityMs = 60000;
};

class Composition : public QObject {
    Q_OBJECT

public:
    /// Builds and wires everything; the event loop of the calling thread runs it.
    explicit Composition(Setup setup, QObject* parent = nullptr);
    /// Tears the road down in the reverse order of building.
    ~Composition() override;

    Inputs& inputs() { return inputs_; }
    const std::shared_ptr<const AppSSL>& identity() const { return identity_; }

    Core& core() { return *core_; }
    Cine& cine() { return *cine_; }
    bluetooth::FindDevices& findDevices() { return *findDevices_; }
    probe::Bluetooth& bluetooth() { return *bluetooth_; }
    probe::Connectivity& connectivity() { return *connectivity_; }
    probe::Selector& selector() { return *selector_; }
    wifi::Manager& wifiManager() { return *wifiManager_; }
    ConnectTCP& connectTcp() { return *connectTcp_; }
    workflow::AutoSelect& autoSelect() { return *autoSelect_; }
    /// The list of workflows the user chooses from.
    model::Workflows& workflows() { return *workflows_; }
    workflow::Loader& loader() { return *loader_; }
    ContextSwitch& contextSwitch() { return *contextSwitch_; }
    CoreUpdate& coreUpdate() { return *coreUpdate_; }
    ScanningMain& imageHub() { return *imageHub_; }
    /// The scanning page: the user's freeze, a lost link's, the scanner's own, and the release
    /// at an exam's end and a change of workflow.
    ScanningModel& scanningPage() { return *scanningPage_; }
    /// The application of the workflow loaded, its key in the list; empty while none is.
    const QString& workflowApplication() const { return workflowApplication_; }
    parameter::Collection& parameters() { return *parameters_; }
    /// The exam store of the current patient folder.
    patient::IStorage& storage() { return *storage_; }
    /// The patient folder the store and the lists follow, fed by `Inputs::patientDir`.
    patient::StorageDir& storageDir() { return *storageDir_; }

    model::CurrentExam& currentExam() { return *currentExam_; }
    /// The unfinished exams; it decides whether a loaded workflow starts or resumes one.
    model::Resume& resume() { return *resume_; }
    model::Capture& capture() { return *capture_; }
    model::CineSlider& cineSlider() { return *cineSlider_; }
    measure::Engine& engine() { return *engine_; }
    PatientModel& patientForm() { return *patientForm_; }
    EndExamModel& endExam() { return *endExam_; }
    file::ExportDelegator& exportDelegator() { return *exportDelegator_; }
    dicom::InstitutionServers& dicomServers() { return *dicomServers_; }
    upload::UploadModel& transfers() { return *transfers_; }
    upload::CompletedController& completedController() { return *completedController_; }
    upload::CompletedModel& completedList() { return *completed_; }
    /// Null without a cloud client.
    upload::CloudDelegator* cloudDelegator() { return cloudDelegator_.get(); }
    /// The measurements shown on the live image, each with its result once it arrived.
    const measure::VisibleMap& shownMeasurements() const { return shown_; }

    /// The user chooses the scanner of this serial for control.
    void chooseScanner(const QString& serial);
    /// The scanning page shows the live image: it lays the image out on the screen, which
    /// the capture reads from the parameters (after the application's presets are loaded).
    void showScanningPage();
    /// The user's freeze and unfreeze on the scanning page: imaging is held (the cine freezes
    /// at once) or run (the cine runs once the scanner does).
    void setImagingHeld(bool held);
    /// The user places a measurement on the B image: the engine computes it, and the
    /// screen shows it with its result, so that captures carry it.
    void placeMeasurement(const QString& label, std::vector<measure::PlacedPrimitive> primitives,
                          measure::CalcListPtr calculations);

signals:
    /// Errors the controllers report, as one text each.
    void error(QString text);

private:
    void buildScanning();
    void wireScanning();
    void buildExam();
    void wireExam();
    void buildUpload();
    void wireUpload();
    void measurementArrived(ContextType context, const measure::InputQPtr& input,
                            const measure::ResultPtr& result);
    void clearShownMeasurements();
    /// The loader announced a workflow (null identifier and empty application: it unloaded).
    void followWorkflow(const QUuid& id, const QString& application);

    Setup setup_;
    Inputs inputs_;
    std::shared_ptr<FunctionQueue> queue_;
    std::shared_ptr<const AppSSL> identity_;
    std::shared_ptr<patient::IStorage> storage_;
    std::unique_ptr<patient::StorageDir> storageDir_;

    // The scanning road, in building order.
    std::unique_ptr<Core> core_;
    std::unique_ptr<Cine> cine_;
    std::unique_ptr<CineCapture> cineCapture_;
    /// The cine frozen by the user's freeze, a lost link and the scanner's reports.
    std::unique_ptr<CineFreeze> cineFreeze_;
    std::unique_ptr<Processors> processors_;
    std::unique_ptr<ParameterProvider> parameterProvider_;
    std::shared_ptr<parameter::Collection> parameters_;
    std::unique_ptr<wifi::CurrentNetwork> currentNetwork_;
    std::unique_ptr<wifi::Manager> wifiManager_;
    std::unique_ptr<probe::Bluetooth> bluetooth_;
    std::unique_ptr<probe::FindingControl> findingControl_;
    std::unique_ptr<bluetooth::Discovery> discovery_;
    std::unique_ptr<bluetooth::FindDevices> findDevices_;
    std::unique_ptr<peripheral::Cast> casts_;
    std::unique_ptr<model::Pedal> pedals_;
    std::unique_ptr<ConnectTCP> connectTcp_;
    std::unique_ptr<probe::Connectivity> connectivity_;
    std::unique_ptr<probe::Selector> selector_;
    std::unique_ptr<workflow::AutoSelect> autoSelect_;
    std::unique_ptr<model::Workflows> workflows_;
    std::unique_ptr<workflow::Loader> loader_;
    std::unique_ptr<workflow::DoParse> parse_;
    std::unique_ptr<ContextSwitch> contextSwitch_;
    std::unique_ptr<CoreUpdate> coreUpdate_;
    std::unique_ptr<ScanningMain> imageHub_;
    std::unique_ptr<ScanningModel> scanningPage_;
    std::unique_ptr<LinkLoss> linkLoss_;
    std::vector<boost::signals2::scoped_connection> links_;

    // The exam.
    std::unique_ptr<model::CurrentExam> currentExam_;
    std::unique_ptr<measure::PinnedLabels> pinnedLabels_;
    std::unique_ptr<model::Capture> capture_;
    std::unique_ptr<model::CineSlider> cineSlider_;
    std::unique_ptr<measure::Engine> engine_;
    std::unique_ptr<PatientModel> patientForm_;
    std::unique_ptr<EndExamModel> endExam_;
    std::unique_ptr<model::Resume> resume_;
    measure::VisibleMap shown_;

    // Export, DICOM and cloud uploads, the transfer and completed lists.
    std::unique_ptr<file::ExportQueue> exportQueue_;
    std::unique_ptr<file::ExportDelegator> exportDelegator_;
    std::unique_ptr<dicom::Network> dicomNetwork_;
    std::unique_ptr<dicom::InstitutionServers> dicomServers_;
    std::unique_ptr<dicom::Uploader> dicomUploader_;
    std::unique_ptr<upload::CloudDelegator> cloudDelegator_;
    std::unique_ptr<upload::CloudQueue> cloudQueue_;
    std::unique_ptr<upload::Accumulator> cloudProgress_;
    std::unique_ptr<upload::Accumulator> exportProgress_;
    std::unique_ptr<upload::Accumulator> dicomProgress_;
    std::unique_ptr<upload::UploadModel> transfers_;
    std::unique_ptr<upload::CompletedController> completedController_;
    std::unique_ptr<upload::CompletedModel> completed_;
    /// The scanner model the Bluetooth device information gave, and the scanner that gave it;
    /// the probe is activated with it once the TCP link to that scanner is up.
    QString scannerModel_;
    QString scannerModelSerial_;
    QString scannerSerial_;
    /// The workflow loaded (its identifier and application), null while none is: every load
    /// while one is loaded, the same pair included, and an unload are a change of workflow.
    QUuid workflowID_;
    QString workflowApplication_;
    /// The scanning page is hearing of a stop report relayed by the core update: of the
    /// scanner's own, or of type "ignore", on which the page does not act.
    bool relayingScannersStop_ = false;
};

} // namespace qov::approot
