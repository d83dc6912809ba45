// The road after the exam: export to media (stills, AVI cines, DICOM files), the DICOM
// upload, the cloud upload over the signed-in user's cloud client, the transfer list and
// the completed-exams list with its three statuses.

#include "tools/approot/Composition.h"

#include "gui/cloud/link/ICloud.h"
#include "gui/cloud/transfer/S3.h"
#include "gui/dicom/InstitutionServers.h"
#include "gui/dicom/Network.h"
#include "gui/dicomupload/Uploader.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/StorageDir.h"
#include "gui/file/DicomWriter.h"
#include "gui/file/ExportDelegator.h"
#include "gui/file/ExportQueue.h"
#include "gui/process/capture/OfflineResources.h"
#include "gui/upload/Accumulator.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/CloudQueue.h"
#include "gui/upload/CompletedController.h"
#include "gui/upload/CompletedModel.h"
#include "gui/upload/UploadModel.h"
#include "gui/workflowmodels/endofexam/EndExamModel.h"

namespace qov::approot {

// Makes the objects and connects none of them; wireUpload does that. queue_, storage_ and
// storageDir_ have to exist before this runs, since their pointers are handed on or followed here.
// Inside, the order matters where one object is built from another: dicomNetwork_ is dereferenced
// for dicomUploader_, so it comes first.
void Composition::buildUpload() {
    // The capture pictures that export and the DICOM upload draw, with the screen's
    // overlays and no marker pictures.
    const auto resources = std::make_shared<process::OfflineResources>(QString(), QString());
    exportQueue_ = std::make_unique<file::ExportQueue>(std::make_unique<file::DicomWriter>());
    exportDelegator_ = std::make_unique<file::ExportDelegator>(
        inputs_.exportCleanImage, queue_, storage_.get(), resources, process::OverlayChoices(),
        process::HeaderDemographics());
    dicomNetwork_ = std::make_unique<dicom::Network>(inputs_.dicomServers);
    dicomServers_ = std::make_unique<dicom::InstitutionServers>(inputs_.dicomServers);
    // The callback holds its own shared pointer to the drawing resources, so they outlive this
    // function's local variable for as long as the uploader keeps the callback.
    dicomUploader_ = std::make_unique<dicom::Uploader>(
        *dicomNetwork_, inputs_.dicomServers, storage_.get(),
        [resources](const exam::Series& series, const patient::LoadedImagesPtr& loaded,
                    const process::HeaderDemographics& demographics, const QUuid& captureId) {
            return process::captureImagesOfCapture(*resources, series, loaded, demographics,
                                                   captureId);
        });
    // The cloud is optional. Without it both cloudDelegator_ and cloudQueue_ stay null, and
    // because the two are made together, wireUpload tests just the first. Making one without the
    // other would break that test.
    if (setup_.cloud) {
        cloudDelegator_ = std::make_unique<upload::CloudDelegator>(
            inputs_.online, queue_, *setup_.cloud, storage_.get(), nullptr, setup_.uploadTickMs);
        cloudQueue_ = std::make_unique<upload::CloudQueue>(
            cloud::createS3(setup_.transferInactivityMs), nullptr);
    }
    // One accumulator for each road, so that the outcomes stay apart in the completed list: the
    // same completedSucceeded signal goes to mediaSucceeded from exportProgress_ and to
    // cloudSucceeded from cloudProgress_. The cloud's is made even without a cloud, and is then
    // left unconnected.
    cloudProgress_ = std::make_unique<upload::Accumulator>(queue_);
    exportProgress_ = std::make_unique<upload::Accumulator>(queue_);
    dicomProgress_ = std::make_unique<upload::Accumulator>(queue_);
    // The transfer list and the completed controller are both built from the same patientDir(), so
    // storageDir_ must already point to the directory in use.
    transfers_ = std::make_unique<upload::UploadModel>(storageDir_->patientDir());
    completedController_ = std::make_unique<upload::CompletedController>(storageDir_->patientDir(),
                                                                         queue_, storage_.get());
    // No screen stands behind these callbacks: each ConfirmMessage is answered with true without
    // being shown, and the lookup by cloud ID gives an invalid QVariant whatever the ID. The last
    // argument comes to 31,536,000, the number of seconds in 365 days, which still fits a 32-bit
    // int.
    completed_ = std::make_unique<upload::CompletedModel>(
        [] { return true; }, [](const ConfirmMessage&) { return true; }, inputs_.user,
        [](const cloud::MaybeID&) { return QVariant(); }, 365 * 24 * 3600);
}

// Call this once, after buildUpload and after currentExam_ and endExam_ are made. Qt refuses a
// connection with a null sender or receiver and merely logs a warning, so a missing object would
// show up as a silent list, not as a crash. A second call would double the connections, and each
// signal would then run its slot twice.
void Composition::wireUpload() {
    using upload::Accumulator;
    using upload::CompletedController;
    using upload::CompletedModel;
    using upload::UploadModel;

    // The completed list follows the store; a finished exam joins it at once.
    connect(completedController_.get(), &CompletedController::addExam, completed_.get(),
            &CompletedModel::addExam);
    connect(completedController_.get(), &CompletedController::replaceExams, completed_.get(),
            &CompletedModel::replaceExams);
    connect(completedController_.get(), &CompletedController::updateExamStatus, completed_.get(),
            &CompletedModel::updateExamStatus);
    connect(completedController_.get(), &CompletedController::updateDicomStatus, completed_.get(),
            &CompletedModel::updateDicomStatus);
    connect(completedController_.get(), &CompletedController::updateExportStatus, completed_.get(),
            &CompletedModel::updateExportStatus);
    connect(completedController_.get(), &CompletedController::examDeleted, completed_.get(),
            &CompletedModel::onExamDeleted);
    // Deletion is a round trip: the list asks here, the controller does the work and answers with
    // examDeleted, connected just above.
    connect(completed_.get(), &CompletedModel::deleteExams, completedController_.get(),
            &CompletedController::deleteSelectedExams);
    // The same slot also takes the controller's addExam, so the list can hear of an exam by either
    // way.
    connect(currentExam_.get(), &model::CurrentExam::examCompleted, completed_.get(),
            &CompletedModel::addExam);
    connect(currentExam_.get(), &model::CurrentExam::endedExamRewritten, completed_.get(),
            &CompletedModel::replaceExam);

    // Export: the end of the exam and the completed list ask, the queue writes, one
    // accumulator follows the items.
    connect(endExam_.get(), &EndExamModel::exportToMedia, exportDelegator_.get(),
            &file::ExportDelegator::mediaExport);
    connect(completed_.get(), &CompletedModel::mediaExport, exportDelegator_.get(),
            &file::ExportDelegator::mediaExport);
    // A retry has its own slot in the export delegator, unlike the cloud's, where a retry enters
    // by the same uploadExam as a first attempt.
    connect(transfers_.get(), &UploadModel::retryExport, exportDelegator_.get(),
            &file::ExportDelegator::onRetryExport);
    connect(exportDelegator_.get(), &file::ExportDelegator::queueExport, exportQueue_.get(),
            &file::ExportQueue::queueExport);
    connect(exportDelegator_.get(), &file::ExportDelegator::queueDicomExport, exportQueue_.get(),
            &file::ExportQueue::queueDicomExport);
    connect(exportDelegator_.get(), &file::ExportDelegator::queueRaw, exportQueue_.get(),
            &file::ExportQueue::queueRaw);
    // The delegator announces the row itself; the progress and outcome of its items reach that
    // list by way of the accumulator.
    connect(exportDelegator_.get(), &file::ExportDelegator::addUploadItem, transfers_.get(),
            &UploadModel::addExportItem);
    // Items go in and two groups of signals come out: uploadProgress, uploadSucceeded and
    // uploadFailed for the transfer list, and the completed ones for the exams in the completed
    // list.
    connect(exportDelegator_.get(), &file::ExportDelegator::progress, exportProgress_.get(),
            &Accumulator::itemProgress);
    connect(exportDelegator_.get(), &file::ExportDelegator::succeeded, exportProgress_.get(),
            &Accumulator::itemSucceeded);
    connect(exportDelegator_.get(), &file::ExportDelegator::failed, exportProgress_.get(),
            &Accumulator::itemFailed);
    connect(exportProgress_.get(), &Accumulator::uploadProgress, transfers_.get(),
            &UploadModel::progress);
    connect(exportProgress_.get(), &Accumulator::uploadSucceeded, transfers_.get(),
            &UploadModel::succeeded);
    connect(exportProgress_.get(), &Accumulator::uploadFailed, transfers_.get(),
            &UploadModel::failed);
    connect(exportProgress_.get(), &Accumulator::completedProgress, completed_.get(),
            &CompletedModel::mediaProgress);
    connect(exportProgress_.get(), &Accumulator::completedSucceeded, completed_.get(),
            &CompletedModel::mediaSucceeded);
    connect(exportProgress_.get(), &Accumulator::completedFailed, completed_.get(),
            &CompletedModel::mediaFailed);
    // A second receiver of the same signal. With direct connections Qt runs slots in the order
    // they were connected, so the list hears of the success before the controller does. Progress
    // and failure go to the list alone.
    connect(exportProgress_.get(), &Accumulator::completedSucceeded, completedController_.get(),
            &CompletedController::exportSucceeded);
    // Each transfer keeps its exam from the purge while it lasts.
    connect(exportDelegator_.get(), &file::ExportDelegator::transferBegun, completed_.get(),
            &CompletedModel::transferBegun);
    // The other half of the pair: without it the completed list would not hear that an export is
    // over, and the exam would stay held.
    connect(exportDelegator_.get(), &file::ExportDelegator::transferEnded, completed_.get(),
            &CompletedModel::transferEnded);

    // The DICOM upload, wired as its area wires it to the lists, with its own accumulator.
    dicom::connectUpload(*dicomUploader_, *dicomServers_, *dicomProgress_, *transfers_,
                         *completedController_, *completed_);
    // A change of the signed-in user ends the sends the last user left moving.
    dicomUploader_->onNewUserInfo(inputs_.user.get());
    // The signal tells of later changes only, which is why the present user is handed over by a
    // direct call first. The cloud delegator's user and signing-in state follow the same pattern
    // below.
    connect(&inputs_, &Inputs::userChanged, dicomUploader_.get(), &dicom::Uploader::onNewUserInfo);

    // The cloud upload: the end of the exam, the completed list and the store's queued exams
    // ask; the chain's items travel the transfer queue; the accumulator forgets an upload
    // once its attempt ended.
    if (!cloudDelegator_) {
        // Export and DICOM are fully wired by now, so a build without a cloud keeps both. A
        // connection that does not need the cloud belongs above this test; everything below relies
        // on cloudDelegator_ and cloudQueue_ being there.
        return;
    }
    cloudDelegator_->onNewUserInfo(inputs_.user.get());
    connect(&inputs_, &Inputs::userChanged, cloudDelegator_.get(),
            &upload::CloudDelegator::onNewUserInfo);
    // The cloud may act for the next user before that user is given.
    cloudDelegator_->onSigningIn(inputs_.signingIn.get());
    connect(&inputs_, &Inputs::signingInChanged, cloudDelegator_.get(),
            &upload::CloudDelegator::onSigningIn);
    connect(endExam_.get(), &EndExamModel::uploadExam, cloudDelegator_.get(),
            &upload::CloudDelegator::uploadExam);
    connect(completed_.get(), &CompletedModel::cloudUpload, cloudDelegator_.get(),
            &upload::CloudDelegator::uploadExam);
    // Exams the controller finds queued enter by the same slot as those the user sends, so they
    // take the same path through the queue and the accumulator.
    connect(completedController_.get(), &CompletedController::uploadQueuedExam,
            cloudDelegator_.get(), &upload::CloudDelegator::uploadExam);
    connect(transfers_.get(), &UploadModel::retryCloudUpload, cloudDelegator_.get(),
            &upload::CloudDelegator::uploadExam);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::queueCineUpload, cloudQueue_.get(),
            &upload::CloudQueue::queueCineUpload);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::queueRawUpload, cloudQueue_.get(),
            &upload::CloudQueue::queueRawUpload);
    // A removed row's cancel and a change of user stop the transfers themselves.
    connect(transfers_.get(), &UploadModel::cancelCloudUpload, cloudDelegator_.get(),
            &upload::CloudDelegator::cancelUpload);
    // Cancelling takes two steps: the list tells the delegator, and the delegator tells the queue.
    // The list has no connection to the queue, so a cancel that skipped the delegator would leave
    // it unaware.
    connect(cloudDelegator_.get(), &upload::CloudDelegator::cancelTransfers, cloudQueue_.get(),
            &upload::CloudQueue::cancelTransfers);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::addUploadItem, transfers_.get(),
            &UploadModel::addCloudItem);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::transferBegun, completed_.get(),
            &CompletedModel::transferBegun);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::transferEnded, completed_.get(),
            &CompletedModel::transferEnded);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::progress, cloudProgress_.get(),
            &Accumulator::itemProgress);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::succeeded, cloudProgress_.get(),
            &Accumulator::itemSucceeded);
    connect(cloudDelegator_.get(), &upload::CloudDelegator::failed, cloudProgress_.get(),
            &Accumulator::itemFailed);
    // Export has no such step; here the end of an attempt is a signal of its own, apart from
    // succeeded and failed.
    connect(cloudDelegator_.get(), &upload::CloudDelegator::attemptEnded, cloudProgress_.get(),
            &Accumulator::removeUpload);
    // Cloud and export results arrive at the same three slots of the transfer list, so only the
    // arguments can tell which row is meant.
    connect(cloudProgress_.get(), &Accumulator::uploadProgress, transfers_.get(),
            &UploadModel::progress);
    connect(cloudProgress_.get(), &Accumulator::uploadSucceeded, transfers_.get(),
            &UploadModel::succeeded);
    connect(cloudProgress_.get(), &Accumulator::uploadFailed, transfers_.get(),
            &UploadModel::failed);
    connect(cloudProgress_.get(), &Accumulator::completedProgress, completed_.get(),
            &CompletedModel::cloudProgress);
    connect(cloudProgress_.get(), &Accumulator::completedSucceeded, completed_.get(),
            &CompletedModel::cloudSucceeded);
    connect(cloudProgress_.get(), &Accumulator::completedFailed, completed_.get(),
            &CompletedModel::cloudFailed);
    // As with export, only success goes on to the controller, after the list has been told.
    connect(cloudProgress_.get(), &Accumulator::completedSucceeded, completedController_.get(),
            &CompletedController::cloudSucceeded);
}

} // namespace qov::approot
