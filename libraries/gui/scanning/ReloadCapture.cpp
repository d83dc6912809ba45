/*
 * Loads a capture's images through one supplied function, hands them to a buffer through another
 * and announces the capture with its probe definition. The loader's answer goes through a weak
 * post to loaded(). Reloads and clears share one counter, so an answer counts only if neither has
 * followed its request.
 */
#include "gui/scanning/ReloadCapture.h"

#include "core/log/Log.h"
#include "core/probe/Registry.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"

#include <exception>
#include <string>
#include <utility>

namespace qov {

namespace {

// A null capture is logged with a null id.
void logFailure(const QUuid& examID, const CapturePtr& capture, const std::string& why) {
    QOV_LOG(error) << "Failed to reload capture "
                   << (capture ? capture->id : QUuid()).toString().toStdString() << " from exam "
                   << examID.toString().toStdString() << ": " << why;
}

} // namespace

ReloadCapture::ReloadCapture(LoadImages loadImages, FillBuffer fillBuffer,
                             const std::shared_ptr<const FunctionQueue>& queue, QObject* parent)
    : QObject(parent), loadImages_(std::move(loadImages)), fillBuffer_(std::move(fillBuffer)),
      queue_(queue) {}

ReloadCapture::~ReloadCapture() = default;

void ReloadCapture::onReloadCapture(QUuid examID, CapturePtr capture) {
    const QUuid captureID = capture ? capture->id : QUuid();
    // Raised before the loader is called, so earlier requests are outdated even if this call
    // throws.
    const std::uint64_t request = ++request_;
    const auto post = WeakFunctionPost<ReloadCapture, decltype(&ReloadCapture::loaded)>(
        queue_, this, &ReloadCapture::loaded);
    try {
        // The callback holds copies of its values, as it may run after this slot has returned.
        loadImages_(examID, captureID, 1,
                    [post, request, examID, capture](const boost::optional<QString>& error,
                                                     const patient::LoadedImagesPtr& images) {
                        post(request, examID, capture, error, images);
                    });
    } catch (const std::exception& e) {
        // A slot must not let the loader's exception reach the event loop.
        logFailure(examID, capture, e.what());
        emit failed();
    }
}

void ReloadCapture::loaded(std::uint64_t request, const QUuid& examID, const CapturePtr& capture,
                           const boost::optional<QString>& error,
                           const patient::LoadedImagesPtr& images) {
    if (request != request_) {
        // Superseded: the review now shows another capture, or nothing.
        return;
    }
    if (error || !images) {
        // A loader that answers neither an error nor images has failed all the same.
        logFailure(examID, capture, error ? error->toStdString() : std::string("no images"));
        emit failed();
        return;
    }
    ProbePtr probe;
    // The probe is loaded before the buffer is touched, so a failure here leaves the buffer's
    // contents as they were.
    try {
        probe = std::make_shared<const Probe>(
            probe::loadDefinition(images->probe.name, images->probe.option));
    } catch (const std::exception& e) {
        QOV_LOG(error) << "Failed to load probe " << images->probe.name.toStdString() << ": "
                       << e.what();
        emit failed();
        return;
    }
    // The list keeps the whole record alive while the buffer holds it.
    fillBuffer_(ImagesPtr(images, &images->images));
    // Emitted after the buffer is filled, so listeners are told only once the images have been
    // handed over.
    emit captureLoaded(examID, capture, probe);
}

void ReloadCapture::onClearBuffer() {
    // Outdates a reload still under way, which could otherwise refill the cleared buffer: with
    // request 3 pending, the counter becomes 4 and the answer to 3 is dropped without a signal.
    ++request_;
    fillBuffer_(nullptr);
}

} // namespace qov

#include "moc_ReloadCapture.cpp"
