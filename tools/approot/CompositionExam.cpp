// The exam road: the current exam over the store, captures of the frozen cine, the
// measurement engine and the measurements on the screen, the patient form and the end of
// the exam.

#include "tools/approot/Composition.h"

#include "core/cine/Cine.h"
#include "core/cine/CineCapture.h"
#include "core/facade/Core.h"
#include "core/parameter/Collection.h"
#include "core/thread/FunctionQueue.h"
#include "gui/capturemodels/Capture.h"
#include "gui/capturemodels/CineSlider.h"
#include "gui/exammodels/CurrentExam.h"
#include "gui/exammodels/Resume.h"
#include "gui/exammodels/StorageDir.h"
#include "gui/measure/calculation/Engine.h"
#include "gui/measure/labels/PinnedLabels.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/scanning/ScanningMain.h"
#include "gui/scanning/ScanningModel.h"
#include "gui/settingsmodels/Workflows.h"
#include "gui/workflow/Loader.h"
#include "gui/workflowmodels/endofexam/EndExamModel.h"
#include "gui/workflowmodels/entry/PatientModel.h"

namespace qov::approot {

namespace {

/// Where the live image lies on the screen, as the scanning page lays it out: the image
/// area, its depth window and its offset, which the capture reads from the parameters.
void layOutScreen(parameter::Collection& parameters) {
    parameters.parameter("top")->setValue(Quantity(0.0, UnitType::mm));
    parameters.parameter("bottom")->setValue(Quantity(25.0, UnitType::mm));
    parameters.parameter("horizontal offset")->setValue(Quantity(0.0, UnitType::mm));
    parameters.parameter("b/color x")->setValue(Quantity(0.0));
    parameters.parameter("b/color y")->setValue(Quantity(0.0));
    parameters.parameter("b/color width")->setValue(Quantity(640.0));
    parameters.parameter("b/color height")->setValue(Quantity(480.0));
}

} // namespace

void Composition::buildExam() {
    currentExam_ = std::make_unique<model::CurrentExam>([] { return true; }, storage_.get(), queue_,
                                                        inputs_.user);
    pinnedLabels_ = std::make_unique<measure::PinnedLabels>(imageHub_->spectrumIsMProperty());
    capture_ =
        std::make_unique<model::Capture>(*core_, queue_, cineCapture_->frames(),
                                         inputs_.controlsOnLeft, inputs_.autoCaptureMeasurements);
    cineSlider_ = std::make_unique<model::CineSlider>(queue_, *cine_, inputs_.cineLengthSecs);
    engine_ = std::make_unique<measure::Engine>(queue_);
    patientForm_ =
        std::make_unique<PatientModel>(inputs_.mandatoryFields, inputs_.operatorIdVisible);
    endExam_ = std::make_unique<EndExamModel>(inputs_.exportFormat, inputs_.allowCloud,
                                              inputs_.allowExport, inputs_.exportCloud,
                                              inputs_.exportMedia, inputs_.saveLocation);
    resume_ = std::make_unique<model::Resume>([] { return true; }, storage_.get(),
                                              storageDir_->patientDir(), inputs_.probes,
                                              inputs_.user, queue_);
}

void Composition::wireExam() {
    // A loaded workflow goes to the list of unfinished exams, which starts a new exam or
    // resumes the institution's exam in progress (another probe or application adds a
    // session to it); the end of an exam asks it again. The forms follow the workflow.
    connect(loader_.get(), &workflow::Loader::loadWorkflow, resume_.get(),
            [this](const workflow::WorkflowPtr& workflow, const ProbeRef& probe) {
                patientForm_->setWorkflow(workflow);
                resume_->loadWorkflow(workflow, probe);
            });
    connect(loader_.get(), &workflow::Loader::clearApplication, resume_.get(),
            &model::Resume::onUnloadWorkflow);
    connect(resume_.get(), &model::Resume::startNewExam, currentExam_.get(),
            &model::CurrentExam::startNewExam);
    connect(resume_.get(), &model::Resume::resumeExam, currentExam_.get(),
            &model::CurrentExam::resumeExam);
    connect(currentExam_.get(), &model::CurrentExam::examStored, resume_.get(),
            &model::Resume::onExamStored);
    connect(currentExam_.get(), &model::CurrentExam::examSessionStarted, resume_.get(),
            &model::Resume::onExamSessionStarted);
    connect(currentExam_.get(), &model::CurrentExam::examCompleted, resume_.get(),
            &model::Resume::onExamCompleted);
    connect(currentExam_.get(), &model::CurrentExam::examDiscarded, resume_.get(),
            &model::Resume::onExamDiscarded);
    connect(currentExam_.get(), &model::CurrentExam::examEnded, resume_.get(),
            &model::Resume::onExamEnded);
    // The user opens an unfinished exam from the list: its workflow comes back for its probe.
    connect(resume_.get(), &model::Resume::reloadWorkflow, workflows_.get(),
            &model::Workflows::resumeWorkflow);
    connect(workflows_.get(), &model::Workflows::workflowResumed, resume_.get(),
            &model::Resume::workflowResumed);
    connect(resume_.get(), &model::Resume::notify, this,
            [this](NotificationType, const QString& text) { emit error(text); });
    connect(currentExam_.get(), &model::CurrentExam::examStartedOrResumed, capture_.get(),
            &model::Capture::examStartedOrResumed);
    connect(currentExam_.get(), &model::CurrentExam::examUpdated, this, [this](ExamPtr exam) {
        patientForm_->setExam(exam);
        engine_->setExam(exam);
    });
    connect(patientForm_.get(), &FieldModel::updateField, currentExam_.get(),
            &model::CurrentExam::fieldChanged);

    // Captures: the capture model follows the image hub and the screen's layout, and hands
    // its captures to the exam, which stores them.
    capture_->setPinnedLabels(pinnedLabels_.get());
    capture_->newParameters(CollectionWrapper{parameters_});
    imageHub_->newImageListener(capture_.get());
    // The cine slider's ticks bound what a cine capture of the frozen cine keeps.
    connect(cineSlider_.get(), &model::CineSlider::trimTimesChanged, capture_.get(),
            &model::Capture::setTrimTimes);
    connect(capture_.get(), &model::Capture::newCapture, currentExam_.get(),
            &model::CurrentExam::newCapture);
    // A capture is filed where it was taken; an exam that ends while it records ends the
    // recording and waits for its clip.
    connect(currentExam_.get(), &model::CurrentExam::captureTargetChanged, capture_.get(),
            &model::Capture::setCaptureTarget);
    connect(currentExam_.get(), &model::CurrentExam::endRecording, capture_.get(),
            &model::Capture::endRecording);
    connect(capture_.get(), &model::Capture::recordingStarted, currentExam_.get(),
            &model::CurrentExam::recordingStarted);
    connect(capture_.get(), &model::Capture::recordingEnded, currentExam_.get(),
            &model::CurrentExam::recordingEnded);
    // A capture in flight keeps its session through a resume until it is filed or failed.
    connect(capture_.get(), &model::Capture::captureInFlight, currentExam_.get(),
            &model::CurrentExam::captureInFlight);
    connect(capture_.get(), &model::Capture::captureLanded, currentExam_.get(),
            &model::CurrentExam::captureLanded);
    connect(capture_.get(), &model::Capture::newRawData, currentExam_.get(),
            &model::CurrentExam::newRawData);

    // Measurements: results reach the screen, the screen's measurements reach captures,
    // and the exam's table calculations come back to the exam.
    connect(engine_.get(), &measure::Engine::newResult, this,
            [this](ContextType context, const measure::ResultPtr& result) {
                measurementArrived(context, nullptr, result);
            });
    connect(engine_.get(), &measure::Engine::newInput, this,
            [this](ContextType context, const measure::InputQPtr& input) {
                measurementArrived(context, input, nullptr);
            });
    connect(engine_.get(), &measure::Engine::newEquationOutputs, currentExam_.get(),
            &model::CurrentExam::newEquationOutputs);
    // Each image shows its own measurements: the screen's list is emptied when imaging
    // resumes, when an exam starts or resumes, and when another application loads, so no
    // capture (and no exam) takes a distance placed on another image.
    connect(imageHub_.get(), &ScanningMain::frozenChanged, this, [this](bool frozen) {
        if (!frozen) {
            clearShownMeasurements();
        }
    });
    connect(currentExam_.get(), &model::CurrentExam::examStartedOrResumed, this,
            &Composition::clearShownMeasurements);
    connect(loader_.get(), &workflow::Loader::applicationLoaded, this,
            &Composition::clearShownMeasurements);
    connect(loader_.get(), &workflow::Loader::clearApplication, this,
            &Composition::clearShownMeasurements);

    // The end of an exam and a change of workflow release the page's freeze and clear what it
    // shows; a change of workflow clears the capture's labels, pictograms and cine too. Wired
    // after the loader's other receivers, so that the scanner's set is withdrawn before the
    // page's release, which then sends nothing to a scanner being left.
    connect(currentExam_.get(), &model::CurrentExam::examEnded, scanningPage_.get(),
            &ScanningModel::onExamEnded);
    connect(loader_.get(), &workflow::Loader::applicationLoaded, this,
            [this](const QString& application, const QUuid& id, const ProbeRef&) {
                followWorkflow(id, application);
            });
    connect(loader_.get(), &workflow::Loader::clearApplication, this,
            [this] { followWorkflow(QUuid(), QString()); });

    // The end of the exam asks for what the user chose.
    connect(currentExam_.get(), &model::CurrentExam::examCompleted, endExam_.get(),
            &EndExamModel::examCompleted);
    connect(currentExam_.get(), &model::CurrentExam::notify, this,
            [this](NotificationType, const QString& text) { emit error(text); });
    connect(capture_.get(), &model::Capture::notify, this,
            [this](NotificationType, const QString& text) { emit error(text); });
}

void Composition::showScanningPage() {
    capture_->newParameters(CollectionWrapper{parameters_});
    layOutScreen(*parameters_);
}

void Composition::placeMeasurement(const QString& label,
                                   std::vector<measure::PlacedPrimitive> primitives,
                                   measure::CalcListPtr calculations) {
    engine_->calculate(QUuid::createUuid(), label, boost::none, boost::none, ContextType::bColor,
                       {UnitType::mm, UnitType::mm}, std::move(primitives),
                       std::move(calculations));
}

void Composition::measurementArrived(ContextType context, const measure::InputQPtr& input,
                                     const measure::ResultPtr& result) {
    auto& shown = shown_[context];
    const QUuid id = input ? input->id : result->id;
    auto found = std::find_if(shown.begin(), shown.end(), [&](const measure::ScreenMeasurement& m) {
        return m.input && m.input->id == id;
    });
    if (input) {
        if (found == shown.end()) {
            shown.push_back({input, nullptr});
        } else {
            found->input = input;
        }
    } else if (found != shown.end()) {
        found->result = result;
    }
    capture_->setMeasurements(context, shown, {});
}

void Composition::followWorkflow(const QUuid& id, const QString& application) {
    // The same pair loaded again is a change too: the load started or resumed an exam
    // session, which emptied the cine, so a freeze held over it would hold nothing.
    const bool changed = !workflowID_.isNull() || !workflowApplication_.isEmpty();
    workflowID_ = id;
    workflowApplication_ = application;
    if (changed) {
        scanningPage_->onWorkflowChanged();
        capture_->onWorkflowChanged();
    }
}

void Composition::clearShownMeasurements() {
    for (const auto& entry : shown_) {
        capture_->setMeasurements(entry.first, {}, {});
    }
    shown_.clear();
}

} // namespace qov::approot
