#include "tools/approot/Composition.h"

#include "core/cine/Cine.h"
#include "core/cine/CineCapture.h"
#include "core/crypto/AppSSL.h"
#include "core/facade/Core.h"
#include "core/parameter/Collection.h"
#include "core/processing/Processors.h"
#include "core/thread/FunctionQueue.h"
#include "gui/bluetooth/devices/Discovery.h"
#include "gui/bluetooth/devices/FindDevices.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/Resume.h"
#include "gui/exammodels/StorageDir.h"
#include "gui/file/ExportDelegator.h"
#include "gui/file/ExportQueue.h"
#include "gui/measure/calculation/Engine.h"
#include "gui/measure/labels/PinnedLabels.h"
#include "gui/parameter/ParameterProvider.h"
#include "gui/peripheral/Cast.h"
#include "gui/probe/Bluetooth.h"
#include "gui/probe/Connectivity.h"
#include "gui/probe/Selector.h"
#include "gui/probemodels/Pedal.h"
#include "gui/scanning/CineFreeze.h"
#include "gui/scanning/ConnectTCP.h"
#include "gui/scanning/ContextSwitch.h"
#include "gui/scanning/CoreUpdate.h"
#include "gui/scanning/LinkLoss.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/settingsmodels/Workflows.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"
#include "gui/wifi/CurrentNetwork.h"
#include "gui/wifi/Manager.h"
#include "gui/workflow/AutoSelect.h"
#include "gui/workflow/DoParse.h"
#include "gui/workflow/Loader.h"
#include "gui/workflowmodels/endofexam/EndExamModel.h"
#include "gui/workflowmodels/entry/PatientModel.h"
#include "resources/Resources.h"
#include "tools/approot/FolderStore.h"

#include <QDir>

#include <utility>

namespace qov::approot {

Composition::Composition(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), queue_(FunctionQueue::create(this)) {
    resources::initialise();
    const QString identityDir = QDir(setup_.folder).filePath(QStringLiteral("identity"));
    QDir().mkpath(identityDir);
    identity_ = std::make_shared<const AppSSL>(QDir(identityDir), QStringLiteral("road user"));
    // The store follows the patient folder before the lists that read it hear of a change.
    auto folders = std::make_shared<FolderStore>(setup_.makeStorage, setup_.singleStore);
    folders->setFolder(inputs_.patientDir.get());
    // An exam that the change of user left waiting for its clip stays with the folder being
    // left: it may hold nothing stored yet, and its clip comes after the next folder opens.
    storageDir_ = std::make_unique<patient::StorageDir>(
        inputs_.patientDir.get(), [this, store = folders.get()](const QString& dir) {
            if (currentExam_) {
                for (const QUuid& examID : currentExam_->examsLeftRecording()) {
                    store->bindExam(examID);
                }
            }
            store->setFolder(dir);
        });
    storage_ = std::move(folders);
    connect(&inputs_, &Inputs::patientDirChanged, storageDir_.get(),
            &patient::StorageDir::onPatientDirChanged);
    buildScanning();
    wireScanning();
    buildExam();
    wireExam();
    buildUpload();
    wireUpload();
}

Composition::~Composition() {
    // The DICOM sends and queries under way end before anything below waits.
    if (dicomNetwork_) {
        dicomNetwork_->close();
    }
    // Reverse order of building: the controllers that use the core and the cine go first.
    completed_.reset();
    completedController_.reset();
    transfers_.reset();
    dicomProgress_.reset();
    exportProgress_.reset();
    cloudProgress_.reset();
    cloudQueue_.reset();
    cloudDelegator_.reset();
    dicomUploader_.reset();
    dicomServers_.reset();
    dicomNetwork_.reset();
    exportDelegator_.reset();
    exportQueue_.reset();
    resume_.reset();
    endExam_.reset();
    patientForm_.reset();
    engine_.reset();
    cineSlider_.reset();
    capture_.reset();
    pinnedLabels_.reset();
    currentExam_.reset();
    linkLoss_.reset();
    scanningPage_.reset();
    imageHub_.reset();
    coreUpdate_.reset();
    contextSwitch_.reset();
    parse_.reset();
    loader_.reset();
    workflows_.reset();
    autoSelect_.reset();
    selector_.reset();
    connectivity_.reset();
    connectTcp_.reset();
    pedals_.reset();
    casts_.reset();
    findDevices_.reset();
    discovery_.reset();
    findingControl_.reset();
    bluetooth_.reset();
    wifiManager_.reset();
    currentNetwork_.reset();
    links_.clear();
    // A slot the core's driver thread was already in when its link was cut still runs: the
    // core joins that thread before the gate, the processors and the cine it feeds go.
    core_.reset();
    cineFreeze_.reset();
    processors_.reset();
    parameters_.reset();
    parameterProvider_.reset();
    cineCapture_.reset();
    cine_.reset();
    storageDir_.reset();
    storage_.reset();
}

} // namespace qov::approot

#include "moc_Composition.cpp"
