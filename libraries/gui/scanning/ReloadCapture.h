#pragma once

// Brings a stored capture back for review: has its images loaded from the exam store, loads
// the definition of the probe that recorded them, fills the review buffer and announces the
// result. Its slots match the capture review's reloadCapture and clearBuffer signals. Only
// the newest request counts: a reload superseded by another or by a clear of the buffer is
// dropped when it completes, with images or with an error.

#include "core/exam/Exam.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/image/LoadedImage.h"
#include "core/patient/LoadedImages.h"
#include "core/probe/Probe.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {

class FunctionQueue;

class ReloadCapture : public QObject {
    Q_OBJECT

public:
    using ProbePtr = std::shared_ptr<const Probe>;
    using ImagesPtr = std::shared_ptr<const std::vector<LoadedImage>>;
    /// An error text, or the loaded record. May run on any thread.
    using Completion = std::function<void(const boost::optional<QString>& error,
                                          const patient::LoadedImagesPtr& images)>;
    /// (exam id, capture id, 1, completion): the exam store's image loading.
    using LoadImages =
        std::function<void(const QUuid& examID, const QUuid& captureID, int, Completion)>;
    /// Replaces the review buffer's contents; an empty pointer clears it.
    using FillBuffer = std::function<void(ImagesPtr)>;

    ReloadCapture(LoadImages loadImages, FillBuffer fillBuffer,
                  const std::shared_ptr<const FunctionQueue>& queue, QObject* parent = nullptr);
    ~ReloadCapture() override;

signals:
    void failed();
    void captureLoaded(QUuid examID, CapturePtr capture, ProbePtr prbPtr);

public slots:
    void onReloadCapture(QUuid examID, CapturePtr capture);
    void onClearBuffer();

private:
    void loaded(std::uint64_t request, const QUuid& examID, const CapturePtr& capture,
                const boost::optional<QString>& error, const patient::LoadedImagesPtr& images);

    LoadImages loadImages_;
    FillBuffer fillBuffer_;
    std::shared_ptr<const FunctionQueue> queue_;
    /// The newest reload or clear; read and written on the GUI thread only, where the slots
    /// and the posted completions run.
    std::uint64_t request_ = 0;
};

} // namespace qov
