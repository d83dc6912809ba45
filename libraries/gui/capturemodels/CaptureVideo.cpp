/*
 * Drives the display of one stored capture through the states idle, loading and loaded.
 * loadCapture resets everything with stop, looks up the capture, derives the display values from
 * it and emits reloadCapture. The answer comes back on two paths: captureLoaded checks the reply
 * and passes on the probe, while framesDelivered starts playback and sets the loaded state.
 * updateScaling is shared by loadCapture and setOutputSize, since the scale depends on both the
 * image and the output size.
 */
#include "gui/capturemodels/CaptureVideo.h"

#include "core/cine/FrameInterfaces.h"
#include "core/probe/Probe.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/capturemodels/GlobalLabels.h"
#include "gui/capturemodels/PictogramsReadOnly.h"
#include "gui/process/capture/CaptureImageArea.h"
#include "gui/process/overlay/OverlayUnit.h"

#include <algorithm>
#include <cmath>

namespace qov {

namespace {

/// Equal within a relative 1e-12.
bool nearlyEqual(double p, double q) {
    // The smaller magnitude sets the tolerance, so zero equals only zero. For 100 and
    // 100.00000000001 the scaled difference is about 10, which is below 100, and they count as
    // equal.
    return std::abs(p - q) * 1e12 <= std::min(std::abs(p), std::abs(q));
}

bool sameSize(const QSizeF& a, const QSizeF& b) {
    return nearlyEqual(a.width(), b.width()) && nearlyEqual(a.height(), b.height());
}

void registerTypes() {
    // The static initialiser runs once per process, however many objects are constructed. The
    // names given are the ones under which Qt looks the types up, for instance for queued signal
    // arguments.
    static const bool done = [] {
        qRegisterMetaType<model::GlobalLabels*>("qov::model::GlobalLabels*");
        qRegisterMetaType<model::PictogramsReadOnly*>("qov::model::PictogramsReadOnly*");
        qRegisterMetaType<ExamPtr>("ExamPtr");
        qRegisterMetaType<CapturePtr>("CapturePtr");
        qRegisterMetaType<CaptureVideo::ProbePtr>("ProbePtr");
        return true;
    }();
    (void)done;
}

} // namespace

CaptureVideo::CaptureVideo(const std::shared_ptr<FunctionQueue>& queue, IScrollable& cine,
                           QObject* parent)
    : QObject(parent), queue_(queue), cine_(cine), labels_(new model::GlobalLabels(this)),
      pictograms_(new model::PictogramsReadOnly(this)) {
    registerTypes();
    // A null frame list is passed on as a count of zero, which framesDelivered ignores.
    subscriptions_.emplace_back(cine_.connectFrames(
        WeakFunctionPost(std::weak_ptr<const FunctionQueue>(queue_), this,
                         [](CaptureVideo* self, int, const cine::FrameList& frames) {
                             self->framesDelivered(frames ? frames->size() : 0);
                         })));
}

CaptureVideo::~CaptureVideo() = default;

QVariant CaptureVideo::labelsVariant() const {
    return QVariant::fromValue(labels_);
}

QVariant CaptureVideo::pictogramsVariant() const {
    return QVariant::fromValue(pictograms_);
}

void CaptureVideo::setState(State state) {
    const bool wasLoading = loading();
    const bool wasLoaded = loaded();
    // The state is stored before either signal, so a slot that reads loading() or loaded() sees
    // the new one. Going from loading to loaded emits both signals, loadingChanged first.
    state_ = state;
    if (loading() != wasLoading) {
        emit loadingChanged(loading());
    }
    if (loaded() != wasLoaded) {
        emit loadedChanged(loaded());
    }
}

void CaptureVideo::setCaptureID(const QUuid& id) {
    if (id != captureID_) {
        captureID_ = id;
        emit captureIDChanged(id);
    }
}

// With the ID cleared first, frames that still arrive are dropped by framesDelivered. The exam,
// labels and pictograms stay until the next loadCapture replaces them.
void CaptureVideo::stop() {
    setCaptureID(QUuid());
    emit clearBuffer();
    setState(State::idle);
}

void CaptureVideo::loadCapture(ExamPtr exam, QUuid captureID) {
    // Points into the exam held by exam_, which must therefore not be replaced while this pointer
    // is in use. Because stop has cleared the ID, loading the same capture again announces its ID
    // anew.
    stop();
    exam_ = std::move(exam);
    const exam::Capture* found = nullptr;
    if (exam_ && !captureID.isNull()) {
        for (const exam::Session& session : exam_->sessions) {
            const auto match =
                std::find_if(session.captures.begin(), session.captures.end(),
                             [&](const exam::Capture& capture) { return capture.id == captureID; });
            if (match != session.captures.end()) {
                found = &*match;
                break;
            }
        }
    }
    setCaptureID(found ? captureID : QUuid());

    // The old side is remembered because the member is reset before the new value is known; the
    // signal then reports only a real change. The 1 by 1 size stands in when there is no image
    // area and keeps the scale's divisor above zero.
    const bool wasOnLeft = controlsOnLeft_;
    imageSize_ = QSizeF(1.0, 1.0);
    baseButtonHeight_ = 0.0;
    controlsOnLeft_ = false;
    if (found) {
        // Without layouts there is no image area to measure.
        if (!found->contexts.empty()) {
            const QRect area = process::captureImageArea(*found);
            imageSize_ = QSizeF(area.width(), area.height());
        }
        baseButtonHeight_ = process::buttonHeight(
            found->device.screenWidth, found->device.screenHeight, found->device.pixelsPerMM);
        controlsOnLeft_ = found->controlsOnLeft;
    }
    if (controlsOnLeft_ != wasOnLeft) {
        emit controlsOnLeftChanged(controlsOnLeft_);
    }

    const exam::Context* bColor = nullptr;
    if (found) {
        const auto layout =
            std::find_if(found->contexts.begin(), found->contexts.end(),
                         [](const exam::Context& c) { return c.context == ContextType::bColor; });
        bColor = layout != found->contexts.end() ? &*layout : nullptr;
    }
    // A zoom of exactly 100 counts as not zoomed.
    const bool zoomed = bColor && bColor->view && bColor->view->zoom > 100.0;
    const Flip flip = bColor ? bColor->flip() : Flip::none;
    const bool flipX = flip == Flip::horizontal || flip == Flip::both;
    const bool flipY = flip == Flip::vertical || flip == Flip::both;
    if (zoomed != zoomed_) {
        zoomed_ = zoomed;
        emit zoomedChanged(zoomed);
    }
    if (flipX != flipX_) {
        flipX_ = flipX;
        emit flipXChanged(flipX);
    }
    if (flipY != flipY_) {
        flipY_ = flipY;
        emit flipYChanged(flipY);
    }

    // Cleared first, so a capture without a range does not inherit the playback limits of the one
    // before.
    playbackStart_ = boost::none;
    playbackEnd_ = boost::none;
    if (bColor && bColor->range) {
        // The cine's range: its first and last image times, or the trim within them.
        const exam::ImageRange& range = *bColor->range;
        if (range.trim) {
            playbackStart_ = range.trim->start;
            playbackEnd_ = range.trim->end;
        } else {
            playbackStart_ = static_cast<std::uint64_t>(range.first.time);
            playbackEnd_ = static_cast<std::uint64_t>(range.last.time);
        }
    }

    // The state is set before reloadCapture is emitted. A listener that answers at once and causes
    // a stop would otherwise have its idle state overwritten with loading.
    setState(found ? State::loading : State::idle);
    pictograms_->setPictograms(found ? found->pictograms : std::vector<exam::CapturePictogram>());
    labels_->clear();
    labels_->setImageArea(imageSize_);
    if (found) {
        for (const TextBox& label : found->labels) {
            // Each label gets a new ID here, which moveLabel needs to put it at its stored
            // position.
            const QUuid id = labels_->newLabel(label.text, model::LabelType::type1);
            labels_->moveLabel(id, QPointF(label.x, label.y));
        }
    }

    // The pointer shares ownership of the exam while pointing at the capture inside it, so
    // receivers keep the whole exam alive.
    const CapturePtr capture = found ? CapturePtr(exam_, found) : CapturePtr();
    if (found) {
        emit reloadCapture(exam_->id, capture);
    }
    updateScaling();
    // Emitted with a null pointer too, when no capture was found.
    emit captureChanged(capture);
}

void CaptureVideo::updateScaling() {
    // An 800 by 600 image in a 400 by 400 output becomes 400 by 300, so k is 0.5 and a base button
    // height of 60 gives 30. Before an output size is set the scaled width is negative and k stays
    // 1.
    const QSizeF scaled = imageSize_.scaled(outputSize_, Qt::KeepAspectRatio);
    if (!sameSize(scaled, scaledSize_)) {
        scaledSize_ = scaled;
        emit scaledSizeChanged(scaled);
    }
    const double k = scaledSize_.width() > 0.0 && imageSize_.width() > 0.0
                         ? scaledSize_.width() / imageSize_.width()
                         : 1.0;
    // Worked out even if the scaled size did not change, because a new capture may bring another
    // base height.
    const double height = k * baseButtonHeight_;
    if (height != buttonHeight_) {
        buttonHeight_ = height;
        emit buttonHeightChanged(height);
    }
    if (k != spectrumScaling_) {
        spectrumScaling_ = k;
        emit spectrumScalingChanged(k);
    }
}

void CaptureVideo::setOutputSize(QSizeF outputSize) {
    if (sameSize(outputSize, outputSize_)) {
        return;
    }
    outputSize_ = outputSize;
    emit outputSizeChanged(outputSize);
    updateScaling();
}

void CaptureVideo::captureLoaded(QUuid examID, CapturePtr capture, ProbePtr prbPtr) {
    // The null tests come before the members are read. A matching reply only forwards the probe;
    // the state remains loading until the frames arrive.
    if (exam_ && exam_->id == examID && capture && capture->id == captureID_ && prbPtr) {
        probeLoaded(prbPtr);
        return;
    }
    stop();
}

void CaptureVideo::framesDelivered(std::size_t count) {
    // Frames that arrive while no capture is chosen belong to none the page shows.
    if (count < 2 || captureID_.isNull()) {
        return;
    }
    // Playback is requested before the loaded state is announced. A later delivery requests it
    // again, but setState then emits nothing, as the state is unchanged.
    cine_.playback(true, playbackStart_, playbackEnd_);
    setState(State::loaded);
}

} // namespace qov

#include "moc_CaptureVideo.cpp"
