/*
 * Keeps what the display shows in a context for B/colour and one for spectrum, and turns a tap
 * into a filed capture. Slots and parameter callbacks update the contexts, the cine's identity and
 * the trim. A tap copies identity, probe and target into a Pending and asks the cine for frames;
 * the answer comes back through queue_ and is filed with newCapture. Stills finish in
 * imagesDelivered, clips and recordings in cineDelivered, and captureLanded closes what
 * captureInFlight opened. With raw data enabled, filing also starts a numbered download that ends
 * in newRawData.
 */
#include "gui/capturemodels/Capture.h"

#include "core/cine/CineCapture.h"
#include "core/cine/FrameStore.h"
#include "core/comm/Error.h"
#include "core/enums/Names.h"
#include "core/facade/Core.h"
#include "core/image/Image.h"
#include "core/image/Pool.h"
#include "core/log/Log.h"
#include "core/parameter/MakeNotifier.h"
#include "core/thread/WeakFunctionDirect.h"
#include "core/thread/WeakFunctionPost.h"
#include "core/units/QuantityException.h"
#include "gui/capturemodels/GlobalLabels.h"
#include "gui/measure/labels/PinnedLabels.h"
#include "gui/parameter/ProducerFactories.h"
#include "gui/records/QtEnums.h"
#include "gui/screenmodels/AppNotification.h"
#include "gui/workflow/PlacedPictograms.h"

#include <QDateTime>

#include <algorithm>
#include <array>
#include <limits>
#include <string>

namespace qov::model {

namespace {

std::string idText(const QUuid& id) {
    return id.toString().toStdString();
}

/// A reference whose stream does not fit the cine's 32-bit ids matches no image: left out.
std::vector<ImageMatch> matchesOf(const std::vector<exam::ImageRef>& refs) {
    // The result can be shorter than refs. imagesDelivered compares the number of images with the
    // number of refs, so a reference dropped here makes the still fail as incomplete instead of
    // being filed with an image missing.
    std::vector<ImageMatch> matches;
    matches.reserve(refs.size());
    for (const exam::ImageRef& ref : refs) {
        // The range check has to precede the cast, which would wrap: a stream of -1 would become
        // 4294967295 and could then match a real stream.
        if (ref.stream >= 0 && ref.stream <= std::numeric_limits<std::uint32_t>::max()) {
            matches.emplace_back(static_cast<std::uint32_t>(ref.stream),
                                 static_cast<std::uint64_t>(ref.time));
        }
    }
    return matches;
}

/// One plain file name: not empty, no separator, no parent reference, no NUL or control
/// character (DEL included).
bool plainFileName(const std::string& name) {
    // Only the exact name ".." is refused here; dots inside a longer name, as in "a..b", pass.
    if (name.empty() || name == "..") {
        return false;
    }
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a byte such as 0xC3 reads as -61 and would count as below 0x20.
        // Comparing it as unsigned keeps the bytes of UTF-8 names from being taken for control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        return c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f;
    });
}

// Queued connections look up argument types by their registered name, so the strings have to match
// how the signals spell them: "CaptureType" without its namespace, because newCapture declares it
// that way.
void registerTypes() {
    // The initializer of a function-local static runs once per process, so further Capture objects
    // skip the registration.
    static const bool done = [] {
        registerNotificationType();
        registerImageWrapper();
        registerParameterTypes();
        qRegisterMetaType<CaptureType>("CaptureType");
        qRegisterMetaType<CaptureTarget>();
        qRegisterMetaType<ProbeRef>("ProbeRef");
        qRegisterMetaType<workflow::WorkflowPtr>("WorkflowPtr");
        qRegisterMetaType<ImagesPtr>("ImagesPtr");
        qRegisterMetaType<RawDataPtr>("RawDataPtr");
        qRegisterMetaType<GlobalLabels*>("qov::model::GlobalLabels*");
        qRegisterMetaType<Pictograms*>("qov::Pictograms*");
        return true;
    }();
    (void)done;
}

} // namespace

/// What a capture holds from its trigger to the cine's delivery.
struct Capture::Pending {
    // The display's state to file: taken at the tap for clips and recordings, and by prepareStill
    // for stills.
    CaptureDataPtr data;
    // Copied at the tap, so a renewCine() before the frames arrive does not move the capture to
    // another cine.
    exam::CineRef cine;
    ProbeRef probe;
    CaptureTarget target; ///< where it is filed, whatever is current when the frames arrive
    std::vector<exam::ImageRef> refs; ///< an image capture's requested images
    // Set when a frozen clip's frames arrive; a recording leaves it empty.
    boost::optional<cine::TimeRange> trim;
    // True for a recording. It decides whether fileCine emits captureTriggered and whether
    // cineDelivered emits recordingEnded.
    bool prospective = false;
    unsigned recording = 0; ///< the recording's number; 0 for none
};

Capture::Capture(Core& core, std::shared_ptr<FunctionQueue> queue, ICaptureFrames& cine,
                 const PropertyQt<bool>& controlsOnLeft,
                 const PropertyQt<bool>& autoCaptureMeasurements, QObject* parent)
    : QObject(parent), core_(core), queue_(std::move(queue)), cine_(cine),
      controlsOnLeft_(controlsOnLeft.get()),
      autoCaptureMeasurements_(autoCaptureMeasurements.get()), labels_(new GlobalLabels(this)),
      pictograms_(new Pictograms(this)) {
    registerTypes();
    // Creates both map entries up front. currentFlip() and zoom() are const and read with at(),
    // which throws std::out_of_range for a missing entry.
    context(ContextType::bColor);
    context(ContextType::spectrum);

    watchers_.add("rawDataEnabled", WeakFunctionDirect(this, &Capture::setRawDataEnabled));
    // The flip travels both ways: currentFlip supplies the value to write, flipFromParameters
    // takes in the value from the parameters, and the returned function is what writeFlip() calls
    // after a change made here.
    writeFlip_ = watchers_.addProducer(
        parameter::makeFlipProducer(WeakFunctionDirect(this, &Capture::currentFlip),
                                    WeakFunctionDirect(this, &Capture::flipFromParameters)));
    watchers_.addNotifier(parameter::makeNotifier(
        parameter::RecordCallback<ViewPort>(WeakFunctionDirect(this, &Capture::setViewPort))));
    // The two rect notifiers are told apart by their prefix, so the B/colour rect and the spectrum
    // rect land in different contexts.
    watchers_.addNotifier(parameter::makeNotifier(
        parameter::RecordCallback<Rect>(WeakFunctionDirect(this, &Capture::setImageRect)),
        "b/color "));
    watchers_.addNotifier(
        parameter::makeNotifier(parameter::RecordCallback<GateInfo, TimeFrame, Rect>(
                                    WeakFunctionDirect(this, &Capture::setSpectrumLayout)),
                                "spectrum "));
    watchers_.addNotifier("pw angle correct",
                          WeakFunctionDirect(this, &Capture::setAngleCorrection));

    // The slots are named by string, so renaming one of them means changing the text here too; the
    // compiler does not tie the two together. The starting values were read with get() in the
    // initializer list.
    controlsOnLeft.connect(this, "setControlsOnLeft", {"bool"});
    autoCaptureMeasurements.connect(this, "setAutoCaptureMeasurements", {"bool"});
    // This signal empties the labels and pictograms alone, whereas clearAll() also ends a
    // recording and clears the cine.
    connect(this, &Capture::clearTools, labels_, &GlobalLabels::clear);
    connect(this, &Capture::clearTools, pictograms_, &Pictograms::clear);
}

Capture::~Capture() = default;

int Capture::flip() const {
    return toQt(currentFlip());
}

double Capture::zoom() const {
    return contexts_.at(ContextType::bColor).zoom;
}

QVariant Capture::labelsVariant() const {
    return QVariant::fromValue(labels_);
}

QVariant Capture::pictogramsVariant() const {
    return QVariant::fromValue(pictograms_);
}

void Capture::setPinnedLabels(QObject* model) {
    // The cast gives null for a null pointer or an object of another type, and the QPointer turns
    // null when the model is destroyed. In each case prepareStill reports noPinnedLabels.
    pinned_ = qobject_cast<measure::PinnedLabels*>(model);
}

void Capture::setMeasurements(ContextType type, std::vector<measure::ScreenMeasurement> visible,
                              std::vector<std::shared_ptr<const exam::Measurement>> measurements) {
    DisplayContext& shown = context(type);
    shown.visible = std::move(visible);
    shown.measurements = std::move(measurements);
}

void Capture::renewCine() {
    // Identifier and time change together, as cineRef() hands them out as a pair.
    cineID_ = QUuid::createUuid();
    cineTime_ = QDateTime::currentDateTime();
}

void Capture::clearAll() {
    // A running recording ends with its frames so far: after the clear the cine holds
    // another application's or exam's frames.
    if (captureInProgress_) {
        endProspectiveCapture();
    }
    labels_->clear();
    pictograms_->clear();
    cine_.clear();
}

// A recording still running is ended by clearAll() after probe and cine have changed, yet it is
// filed under the old ones, because its Pending took copies at the tap.
void Capture::examStartedOrResumed(WorkflowPtr, ProbeRef prb) {
    probe_ = std::move(prb);
    renewCine();
    clearAll();
}

void Capture::onWorkflowChanged() {
    clearAll();
}

void Capture::setControlsOnLeft(bool controlsOnLeft) {
    controlsOnLeft_ = controlsOnLeft;
}

void Capture::setAutoCaptureMeasurements(bool autoCaptureMmts) {
    autoCaptureMeasurements_ = autoCaptureMmts;
}

void Capture::newParameters(CollectionWrapper parameters) {
    watchers_.linkOrLog(parameters.collection, "capture");
}

void Capture::showImages(ContextType type, const ImagesPtr& images) {
    // Images can arrive before an exam start or an unfreeze has given the cine an identity, so the
    // first ones create it.
    if (cineID_.isNull() || cineTime_.isNull()) {
        renewCine();
    }
    context(type).images = images;
}

void Capture::newImage(ImageWrapper image) {
    showImages(ContextType::bColor, image.images);
}

void Capture::newSpectrum(ImageWrapper image) {
    showImages(ContextType::spectrum, image.images);
}

void Capture::newFrame(qulonglong start, qulonglong end) {
    boost::optional<cine::TimeRange>& frame = context(ContextType::bColor).frame;
    // Both times at zero mean that there is no current frame; a range with just one of them at
    // zero, such as 0 to 500, is kept.
    if (start != 0 || end != 0) {
        frame = cine::TimeRange(start, end);
    } else {
        frame = boost::none;
    }
}

// Saves a still of the measurements on screen. It has to run before setFrozen(false), which drops
// the shown images that prepareStill needs.
void Capture::onUnfrozenByUser() {
    if (!autoCaptureMeasurements_) {
        return;
    }
    // One context that is shown and has a visible measurement is enough; measurements in a context
    // without an area do not count.
    const bool measured = std::any_of(contexts_.begin(), contexts_.end(), [](const auto& entry) {
        return entry.second.showsArea() && !entry.second.visible.empty();
    });
    if (measured) {
        captureImage();
    }
}

void Capture::setFrozen(bool freeze) {
    if (freeze == frozen_) {
        return;
    }
    frozen_ = freeze;
    // Live images after an unfreeze belong to a new cine. The old images go first, so they are not
    // left on display under the new identity. Freezing changes nothing but the flag.
    if (!freeze) {
        showImages(ContextType::bColor, nullptr);
        showImages(ContextType::spectrum, nullptr);
        renewCine();
    }
}

void Capture::toggleFlip() {
    // Indexed by the numeric value of the current flip, so the order depends on the enum's
    // numbering: 0 becomes horizontal, 1 none, 2 both and 3 vertical. Applying it to horizontal
    // and back again relies on that numbering staying as it is.
    static constexpr std::array<Flip, 4> toggled{Flip::horizontal, Flip::none, Flip::both,
                                                 Flip::vertical};
    Flip& flip = context(ContextType::bColor).flip;
    const int value = static_cast<int>(flip);
    // A value outside the table leaves the flip as it was instead of indexing past the end.
    if (value >= 0 && value <= 3) {
        flip = toggled[static_cast<std::size_t>(value)];
    }
    emit flipChanged(this->flip());
    writeFlip();
}

void Capture::setFlip(int flip) {
    const Flip converted = fromQt<Flip>(static_cast<std::uint32_t>(flip));
    Flip& current = context(ContextType::bColor).flip;
    // Returning on an equal value stops a bound control that writes back what it was just told
    // from causing another signal and another parameter write.
    if (converted == current) {
        return;
    }
    current = converted;
    emit flipChanged(this->flip());
    writeFlip();
}

void Capture::writeFlip() {
    // The parameter system names only the four flips: a value outside them is not written.
    if (writeFlip_ && flip() != -1) {
        writeFlip_();
    }
}

void Capture::setZoom(double zoom) {
    double& current = context(ContextType::bColor).zoom;
    if (zoom == current) {
        return;
    }
    current = zoom;
    emit zoomChanged(zoom);
}

void Capture::setPixelsPerMM(double pixelsPerMM) {
    if (pixelsPerMM != pixelsPerMM_) {
        pixelsPerMM_ = pixelsPerMM;
        emit pixelsPerMMChanged(pixelsPerMM);
    }
}

void Capture::setScreenWidth(int screenWidth) {
    if (screenWidth != screenWidth_) {
        screenWidth_ = screenWidth;
        emit screenWidthChanged(screenWidth);
    }
}

void Capture::setScreenHeight(int screenHeight) {
    if (screenHeight != screenHeight_) {
        screenHeight_ = screenHeight;
        emit screenHeightChanged(screenHeight);
    }
}

void Capture::setTrimTimes(std::uint64_t start, std::uint64_t end) {
    // Read when the frames of a frozen clip arrive, not at the tap, so a trim set between the two
    // still applies.
    trimStart_ = start;
    trimEnd_ = end;
}

void Capture::setRetrospectiveCineLength(int cineLengthSecs) {
    cine_.setRetrospectiveSeconds(cineLengthSecs);
}

void Capture::setProspectiveCineLength(int cineLengthSecs) {
    cine_.setProspectiveSeconds(cineLengthSecs);
}

void Capture::setCineContinuous(bool continuous) {
    cineContinuous_ = continuous;
}

// Parameter callbacks.

void Capture::setRawDataEnabled(bool enabled) {
    // Looked at when a capture is filed, so switching it while frames are on their way affects
    // that capture.
    rawDataEnabled_ = enabled;
}

void Capture::flipFromParameters(const boost::optional<Flip>& flip) {
    // An absent parameter counts as no flip. writeFlip() is not called here, since that would send
    // the value straight back to where it came from.
    const Flip next = flip.value_or(Flip::none);
    Flip& current = context(ContextType::bColor).flip;
    if (next != current) {
        current = next;
        emit flipChanged(this->flip());
    }
}

void Capture::setViewPort(const ViewPort& view) {
    context(ContextType::bColor).view = view;
}

void Capture::setImageRect(const Rect& rect) {
    context(ContextType::bColor).rect = rect;
}

void Capture::setSpectrumLayout(const GateInfo& gate, const TimeFrame& frame, const Rect& rect) {
    DisplayContext& spectrum = context(ContextType::spectrum);
    spectrum.rect = rect;
    // The view holds one of several types. This one marks a spectrum, while prepareStill and
    // captureCine insist on a ViewPort in the B/colour context.
    spectrum.view = exam::SpectrumLayout{gate, frame, boost::none};
}

void Capture::setAngleCorrection(Quantity angle) {
    try {
        // If the conversion throws, the assignment does not happen and the previous angle stays in
        // place.
        context(ContextType::spectrum).angleCorrection = angle.valueIn(UnitType::degrees);
    } catch (const QuantityException& error) {
        QOV_LOG(error) << "Angle correction not in degrees: " << error.what();
    }
}

// Captures.

CaptureDataPtr Capture::snapshot(std::vector<exam::Annotation> bColorPinned,
                                 std::vector<exam::Annotation> spectrumPinned) {
    // The contexts are copied by value, so changes on screen after this call do not reach a
    // capture that is still waiting for frames.
    auto data = std::make_shared<CaptureData>();
    data->pixelsPerMM = pixelsPerMM_;
    data->screenWidth = screenWidth_;
    data->screenHeight = screenHeight_;
    data->controlsOnLeft = controlsOnLeft_;
    data->labels = labels_->captureLabels();
    data->pictograms = pictograms_->storedPictograms();
    data->bColor = context(ContextType::bColor);
    data->spectrum = context(ContextType::spectrum);
    data->bColorPinned = std::move(bColorPinned);
    data->spectrumPinned = std::move(spectrumPinned);
    return data;
}

// Writes to pending after the last check, so a fault leaves its data and refs untouched. B/colour
// images are required; the spectrum is added when it has an area.
Capture::StillFault Capture::prepareStill(Pending& pending) {
    const DisplayContext& bColor = context(ContextType::bColor);
    if (!bColor.images || bColor.images->empty() || !bColor.showsArea() ||
        !std::holds_alternative<ViewPort>(bColor.view)) {
        return StillFault::noImages;
    }
    measure::PinnedLabels* const pinned = pinned_.data();
    if (pinned == nullptr) {
        return StillFault::noPinnedLabels;
    }
    std::vector<exam::ImageRef> refs = selectImages(bColor);
    std::vector<exam::Annotation> spectrumPinned;
    const DisplayContext& spectrum = context(ContextType::spectrum);
    if (spectrum.showsArea()) {
        const std::vector<exam::ImageRef> strip = selectImages(spectrum);
        // B/colour references come first and the spectrum strip after them. downloadRawData takes
        // its start and end from the first and last of this list.
        refs.insert(refs.end(), strip.begin(), strip.end());
        spectrumPinned = pinned->labelCapture(static_cast<int>(ContextType::spectrum));
    }
    pending.data = snapshot(pinned->labelCapture(static_cast<int>(ContextType::bColor)),
                            std::move(spectrumPinned));
    pending.refs = std::move(refs);
    return StillFault::none;
}

void Capture::stillFaultNotify(StillFault fault, const exam::CineRef& cine) {
    if (fault == StillFault::noPinnedLabels) {
        internalErrorNotify(cine, QStringLiteral("Pinned model is null"));
    } else {
        noImagesNotify(CaptureType::image);
    }
}

void Capture::captureImage() {
    // Identity, probe and target are fixed here, whichever way the still is then taken.
    auto pending = std::make_shared<Pending>();
    pending->cine = cineRef();
    pending->probe = probe_;
    pending->target = target_;
    if (cine_.isFrozen()) {
        // What the model shows is settled once the cine's answer arrives, behind this
        // freeze's images: the still is taken of what it shows then, or, should it have
        // heard of a later change by then, of what it showed at the tap.
        auto atTap = std::make_shared<Pending>(*pending);
        std::shared_ptr<const Pending> shownAtTap;
        // A fault at the tap is not reported yet: the display may be complete by the time the cine
        // answers, and frozenStillDelivered then decides.
        if (prepareStill(*atTap) == StillFault::none) {
            shownAtTap = std::move(atTap);
        }
        emit captureTriggered();
        emit captureInFlight(pending->target);
        cine_.copyFrames(WeakFunctionPost(
            queue_, this, [pending, shownAtTap](Capture* self, const cine::StorePtr& frames) {
                self->frozenStillDelivered(pending, shownAtTap, frames);
            }));
        return;
    }
    // A live still fails before captureInFlight is emitted, so no captureLanded is owed on this
    // path.
    if (const StillFault fault = prepareStill(*pending); fault != StillFault::none) {
        stillFaultNotify(fault, pending->cine);
        return;
    }
    // Has to be computed before pending is moved from on the next line.
    const std::vector<ImageMatch> matches = matchesOf(pending->refs);
    std::shared_ptr<const Pending> shared = std::move(pending);
    emit captureTriggered();
    emit captureInFlight(shared->target);
    cine_.fetchUnprocessed(
        matches, WeakFunctionPost(queue_, this, [shared](Capture* self, const ImagesPtr& images) {
            self->imagesDelivered(shared, images);
        }));
}

void Capture::frozenStillDelivered(const std::shared_ptr<Pending>& pending,
                                   const std::shared_ptr<const Pending>& atTap,
                                   const cine::StorePtr& frames) {
    // Fills pending from the display as it is now, while its cine, probe and target remain those
    // of the tap.
    const StillFault fault = prepareStill(*pending);
    std::vector<std::shared_ptr<const Pending>> candidates;
    if (fault == StillFault::none) {
        candidates.push_back(pending);
    }
    if (atTap) {
        candidates.push_back(atTap);
    }
    // Reached when neither moment gave a usable still, so fault is not none here. The tap was
    // already announced as in flight and has to be landed.
    if (candidates.empty()) {
        stillFaultNotify(fault, pending->cine);
        emit captureLanded(pending->target);
        return;
    }
    // The first whose images the cine held; when none was held, the user is told so.
    for (const auto& candidate : candidates) {
        std::vector<Image> found;
        if (frames) {
            found = frames->imagesMatching(true, matchesOf(candidate->refs));
        }
        // Takes the first complete candidate, else the last one. If the present display needs 3
        // images and the cine holds 2 of them, the still from the tap is tried; if that falls
        // short as well, it is passed on anyway and imagesDelivered reports the shortage.
        if (found.size() == candidate->refs.size() || candidate == candidates.back()) {
            imagesDelivered(candidate,
                            std::make_shared<const std::vector<Image>>(std::move(found)));
            return;
        }
    }
}

void Capture::imagesDelivered(const std::shared_ptr<const Pending>& pending,
                              const ImagesPtr& images) {
    // A null result counts as zero images. A still is filed complete or not at all.
    const std::size_t delivered = images ? images->size() : 0;
    if (delivered != pending->refs.size()) {
        // The cine let the images go (cleared for a recording or an exam, or unfrozen)
        // between the screen and the tap.
        QOV_LOG(warn) << "Could only fetch " << delivered << " of " << pending->refs.size()
                      << " images";
        noImagesNotify(CaptureType::image);
        emit captureLanded(pending->target);
        return;
    }
    // A still has no range, hence none; fileCine passes the first and last image for a movie.
    const exam::Capture record = buildCapture(*pending->data, pending->cine, boost::none);
    emit newCapture(CaptureType::image, record, buildVisibleMap(*pending->data), pending->cine,
                    pending->probe, images, pending->target);
    emit imageCaptured();
    emit captureLanded(pending->target);
    if (rawDataEnabled_) {
        downloadRawData(pending->refs, record.id);
    }
}

void Capture::captureCine() {
    // The same tap starts and stops a recording, so this check comes before those on the display:
    // a recording can be stopped even when no area is shown any more.
    if (captureInProgress_) {
        endProspectiveCapture();
        return;
    }
    const DisplayContext& bColor = context(ContextType::bColor);
    if (!bColor.showsArea() || !std::holds_alternative<ViewPort>(bColor.view)) {
        noImagesNotify(CaptureType::movie);
        return;
    }
    // The cine freezes and unfreezes before this model hears of it: the tap follows the
    // cine's own state.
    const bool cineFrozen = cine_.isFrozen();
    // Catches up with an unfreeze not heard of yet. It has to precede cineRef() below, because
    // setFrozen(false) renews the identity that the recording is to carry.
    if (!cineFrozen && frozen_) {
        setFrozen(false);
    }
    auto pending = std::make_shared<Pending>();
    // Movies are filed without pinned annotations, so unlike a still they do not need the
    // pinned-labels model.
    pending->data = snapshot({}, {});
    pending->cine = cineRef();
    pending->probe = probe_;
    pending->target = target_;
    if (cineFrozen) {
        captureFrozenCine(pending);
    } else {
        startRecording(pending);
    }
}

void Capture::captureFrozenCine(const std::shared_ptr<Pending>& pending) {
    emit captureTriggered();
    emit captureInFlight(pending->target);
    cine_.copyFrames(
        WeakFunctionPost(queue_, this, [pending](Capture* self, const cine::StorePtr& frames) {
            self->frozenCineDelivered(pending, frames);
        }));
}

void Capture::frozenCineDelivered(const std::shared_ptr<Pending>& pending,
                                  const cine::StorePtr& frames) {
    // The slider's trim of the publish that the copy followed arrived before the copy.
    pending->trim = cine::TimeRange(trimStart_, trimEnd_);
    std::vector<Image> clip;
    if (frames) {
        // Uses the same trim values as the line above, so the clip and the trim recorded with it
        // agree. Without frames the clip stays empty and fileCine reports it.
        clip = frames->imagesBetween(true, trimStart_, trimEnd_);
    }
    cineDelivered(pending, std::make_shared<const std::vector<Image>>(std::move(clip)));
}

// Hands the cine two possible endings: done receives the recorded frames, whenFrozen the stored
// ones when no recording began.
void Capture::startRecording(const std::shared_ptr<Pending>& pending) {
    pending->prospective = true;
    // Lets a late ending be recognized. If recording 1 is stopped and recording 2 starts before
    // its frames arrive, 1 no longer equals recordings_ and recording 2 stays in progress.
    pending->recording = ++recordings_;
    std::shared_ptr<const Pending> shared = pending;
    const auto done =
        WeakFunctionPost(queue_, this, [shared](Capture* self, const ImagesPtr& images) {
            self->cineDelivered(shared, images);
        });
    // The cine froze before the step ran: no recording began, and the tap files the frozen
    // clip instead.
    const auto whenFrozen =
        WeakFunctionPost(queue_, this, [pending](Capture* self, const cine::StorePtr& frames) {
            if (pending->recording == self->recordings_) {
                self->setCaptureInProgress(false);
                self->setRemainingCaptureTime(0);
            }
            // From here the tap counts as a frozen clip. cineDelivered and fileCine then skip
            // recordingEnded and captureTriggered, which is why this function emits both itself.
            pending->prospective = false;
            emit self->captureTriggered();
            self->frozenCineDelivered(pending, frames);
            emit self->recordingEnded(pending->target);
        });
    // The state and the signals are set before the cine is asked, so listeners know of the
    // recording before its first answer.
    emit cineCleared();
    setCaptureInProgress(true);
    emit captureInFlight(pending->target);
    emit recordingStarted(pending->target);
    cine_.clearAndCapture(cineContinuous_, done,
                          WeakFunctionPost(queue_, this, &Capture::setRemainingCaptureTime),
                          whenFrozen);
}

void Capture::endRecording() {
    // Unlike captureCine(), this cannot start a recording when none is running.
    if (captureInProgress_) {
        endProspectiveCapture();
    }
}

void Capture::setCaptureTarget(CaptureTarget target) {
    // Affects later taps; captures in flight keep the target copied into their Pending.
    target_ = target;
}

/// The running capture's completion then receives what the cine holds.
void Capture::endProspectiveCapture() {
    cine_.finishProspectiveCine();
    // Cleared at once, without waiting for the frames, so the next tap can start a new recording
    // while this one is still being delivered.
    setCaptureInProgress(false);
    setRemainingCaptureTime(0);
}

void Capture::cineDelivered(const std::shared_ptr<const Pending>& pending,
                            const ImagesPtr& images) {
    // The number is compared because a newer recording may already be running, and its flag must
    // stay set.
    if (pending->prospective && pending->recording == recordings_) {
        setCaptureInProgress(false);
    }
    fileCine(*pending, images);
    if (pending->prospective) {
        emit recordingEnded(pending->target);
    }
    // Emitted whether fileCine filed the movie or found no frames, so an announced capture does
    // not stay in flight.
    emit captureLanded(pending->target);
}

void Capture::fileCine(const Pending& pending, const ImagesPtr& images) {
    // The emptiness check also guards front() and back() below, which need at least one image.
    if (!images || images->empty()) {
        noImagesNotify(CaptureType::movie);
        return;
    }
    // A recording is announced as triggered once it has frames to file; a frozen clip was
    // announced before its frames were copied.
    if (pending.prospective) {
        emit captureTriggered();
    }
    emit movieCaptured();
    const exam::ImageRange range{imageRefOf(images->front()), imageRefOf(images->back()),
                                 pending.trim};
    const exam::Capture record = buildCapture(*pending.data, pending.cine, range);
    emit newCapture(CaptureType::movie, record, buildVisibleMap(*pending.data), pending.cine,
                    pending.probe, images, pending.target);
    if (rawDataEnabled_) {
        // The two ends are enough, as the request is built from the first and last time: a clip
        // from 1000 to 5000 asks for that whole span.
        downloadRawData({range.first, range.last}, record.id);
    }
}

void Capture::setCaptureInProgress(bool inProgress) {
    if (inProgress != captureInProgress_) {
        captureInProgress_ = inProgress;
        emit captureInProgressChanged(inProgress);
    }
}

void Capture::setRemainingCaptureTime(int seconds) {
    if (seconds != remainingCaptureTime_) {
        remainingCaptureTime_ = seconds;
        emit remainingCaptureTimeChanged(seconds);
    }
}

void Capture::noImagesNotify(CaptureType type) {
    emit notify(NotificationType::error,
                type == CaptureType::image
                    ? tr("Cannot capture image: No images have been received from the scanner.")
                    : tr("Cannot capture movie: No images have been received from the scanner."));
    const auto name = enums::tryToString(type);
    QOV_LOG(warn) << "Attempt to capture " << (name ? std::string(*name) : std::string("unknown"))
                  << " when there are zero images for cine " << idText(cineID_);
}

// The user gets a general message; the reason and the cine's identity go to the log.
void Capture::internalErrorNotify(const exam::CineRef& cine, const QString& reason) {
    emit notify(NotificationType::error, tr("Capture failed due to internal error."));
    QOV_LOG(fatal) << "Failed to store image(s) in cine ID " << idText(cine.id)
                   << ", and date/time " << cine.dateTime.toString(Qt::TextDate).toStdString()
                   << ": " << reason.toStdString();
}

// Raw data.

bool Capture::downloadRawData(const std::vector<exam::ImageRef>& images, const QUuid& captureID) {
    if (images.empty()) {
        return false;
    }
    // Downloads do not run side by side: a new one cancels the read before it. The check is needed
    // because calling an empty std::function throws.
    if (cancelRead_) {
        cancelRead_();
    }
    setDownloading(true);
    // Travels with the callbacks, so that endDownload can tell this download from a newer one.
    const unsigned download = ++downloads_;
    const exam::CineRef cine = cineRef();
    RawDataRequestInfo request;
    // Front and back are taken as they stand, without sorting, so the order of the list sets the
    // requested span.
    request.start = static_cast<std::uint64_t>(images.front().time);
    request.end = static_cast<std::uint64_t>(images.back().time);
    request.compression = static_cast<RawCompressionType>(1);
    const exam::ImageRef first = images.front();
    core_.requestRawData(
        request, WeakFunctionPost(queue_, this,
                                  [cine, first, captureID, download](
                                      Capture* self, const boost::optional<driver::Error>& error,
                                      const RawDataResponseInfo& response) {
                                      self->rawDataAnswered(error, response, cine, first, captureID,
                                                            download);
                                  }));
    return true;
}

void Capture::rawDataAnswered(const boost::optional<driver::Error>& error,
                              const RawDataResponseInfo& response, const exam::CineRef& cine,
                              const exam::ImageRef& first, const QUuid& captureID,
                              unsigned download) {
    if (error || !response.available) {
        endDownload(download);
        return;
    }
    // cancelDownload() cleared the flag while the request was out, so no read is started.
    if (!downloading_) {
        return;
    }
    // The name becomes part of a stored file's path; the size is read into memory at once.
    if (!plainFileName(response.fileName) || response.size < 0 ||
        static_cast<std::uint64_t>(response.size) > poolByteLimit()) {
        QOV_LOG(error) << "Invalid raw data response from scanner";
        endDownload(download);
        return;
    }
    QOV_LOG(info) << "Downloading " << static_cast<char>(response.count) << " of raw data";
    WeakFunctionPost(queue_, this, &Capture::setDownloadProgress)(0);
    // The first image's time goes in front of the scanner's name: time 1200 and "_raw.bin" give
    // "1200_raw.bin".
    const QString fileName =
        QString::number(first.time) + QString::fromStdString(response.fileName);
    // The returned function is kept so that cancelDownload() or the next download can stop this
    // read.
    cancelRead_ = core_.readRawData(
        static_cast<unsigned long>(response.size),
        WeakFunctionPost(queue_, this,
                         [cine, fileName, captureID,
                          download](Capture* self, const boost::optional<driver::Error>& failure,
                                    const RawDataPtr& bytes) {
                             self->rawDataRead(failure, bytes, cine, fileName, captureID, download);
                         }),
        WeakFunctionPost(queue_, this, &Capture::setDownloadProgress));
}

void Capture::rawDataRead(const boost::optional<driver::Error>& error, const RawDataPtr& bytes,
                          const exam::CineRef& cine, const QString& fileName,
                          const QUuid& captureID, unsigned download) {
    if (error) {
        QOV_LOG(error) << "Error downloading raw data: " << driver::toString(*error);
        endDownload(download);
        return;
    }
    // An empty result is not passed on, but the download still ends normally.
    if (bytes && !bytes->empty()) {
        emit newRawData(captureID, cine, fileName, bytes);
    }
    endDownload(download);
}

void Capture::endDownload(unsigned download) {
    // A download replaced by a newer one (its read cancelled on the way) leaves the newer
    // one running.
    if (download == downloads_) {
        setDownloading(false);
    }
}

void Capture::cancelDownload() {
    // Before the first read there is nothing to call. A download still waiting for its answer is
    // stopped by the flag cleared below, which rawDataAnswered checks.
    if (cancelRead_) {
        cancelRead_();
    }
    setDownloading(false);
    QOV_LOG(info) << "Raw data download cancelled";
}

void Capture::setDownloadProgress(int progress) {
    if (progress != downloadProgress_) {
        downloadProgress_ = progress;
        emit downloadProgressChanged(progress);
    }
}

void Capture::setDownloading(bool downloading) {
    // Progress goes back to zero at the start and at the end, ahead of downloadingChanged, so
    // listeners to that signal do not see the previous download's value.
    setDownloadProgress(0);
    if (downloading != downloading_) {
        downloading_ = downloading;
        emit downloadingChanged(downloading);
    }
}

} // namespace qov::model

#include "moc_Capture.cpp"
