#include "gui/scanning/ReloadCapture.h"

#include "core/log/Log.h"
#include "core/probe/Registry.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/WeakFunctionPost.h"

#include <exception>
#include <utility>

namespace qov {

ReloadCapture::ReloadCapture(LoadImages loadImages, FillBuffer fillBuffer,
                             const std::shared_ptr<const FunctionQueue>& queue, QObject* parent)
    : QObject(parent), loadImages_(std::move(loadImages)), fillBuffer_(std::move(fillBuffer)),
      queue_(queue) {}

ReloadCapture::~ReloadCapture() = default;

void ReloadCapture::onReloadCapture(QUuid examID, CapturePtr capture) {
    const QUuid captureID = capture ? capture->id : QUuid();
    const auto post = WeakFunctionPost<ReloadCapture, decltype(&ReloadCapture::loaded)>(
        queue_, this, &ReloadCapture::loaded);
    loadImages_(examID, captureID, 1,
                [post, examID, capture](const boost::optional<QString>& error,
                                        const patient::LoadedImagesPtr& images) {
                    post(examID, capture, error, images);
                });
}

void ReloadCapture::loaded(const QUuid& examID, const CapturePtr& capture,
                           const boost::optional<QString>& error,
                           const patient::LoadedImagesPtr& images) {
    if (error || !images) {
        // A loader that answers neither an error nor images has failed all the same.
        QOV_LOG(error) << "Failed to reload capture "
                       << (capture ? capture->id : QUuid()).toString().toStdString()
                       << " from exam " << examID.toString().toStdString() << ": "
                       << (error ? error->toStdString() : std::string("no images"));
        emit failed();
        return;
    }
    ProbePtr probe;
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
    emit captureLoaded(examID, capture, probe);
}

void ReloadCapture::onClearBuffer() {
    fillBuffer_(nullptr);
}

} // namespace qov
