#pragma once

// Captures what is on screen into the current exam: a still image (exactly the images on
// screen) or a cine (the frozen cine between the trim times, or a prospective recording),
// followed, when the scanner offers it, by the download of the capture's raw data.

#include "core/cine/Types.h"
#include "core/enums/types/ModelEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/capturemodels/CaptureRecord.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/parameter/CollectionWrapper.h"
#include "gui/parameter/Watchers.h"
#include "gui/records/ProbeRef.h"
#include "gui/workflow/MetaTypes.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace qov {
class Core;
class ICaptureFrames;
class Pictograms;
struct RawDataResponseInfo;
namespace driver {
struct Error;
}
namespace measure {
class PinnedLabels;
}
} // namespace qov

namespace qov::model {

class GlobalLabels;

class Capture : public QObject {
    Q_OBJECT
    Q_PROPERTY(int flip READ flip WRITE setFlip NOTIFY flipChanged)
    Q_PROPERTY(double zoom READ zoom WRITE setZoom NOTIFY zoomChanged)
    Q_PROPERTY(double pixelsPerMM READ pixelsPerMM WRITE setPixelsPerMM NOTIFY pixelsPerMMChanged)
    Q_PROPERTY(int screenWidth READ screenWidth WRITE setScreenWidth NOTIFY screenWidthChanged)
    Q_PROPERTY(int screenHeight READ screenHeight WRITE setScreenHeight NOTIFY screenHeightChanged)
    Q_PROPERTY(bool captureInProgress READ captureInProgress NOTIFY captureInProgressChanged)
    Q_PROPERTY(
        int remainingCaptureTime READ remainingCaptureTime NOTIFY remainingCaptureTimeChanged)
    Q_PROPERTY(int downloadProgress READ downloadProgress WRITE setDownloadProgress NOTIFY
                   downloadProgressChanged)
    Q_PROPERTY(bool downloading READ downloading NOTIFY downloadingChanged)
    Q_PROPERTY(QVariant labels READ labelsVariant CONSTANT)
    Q_PROPERTY(QVariant pictograms READ pictogramsVariant CONSTANT)
public:
    using WorkflowPtr = workflow::WorkflowPtr;

    /// `cine` must outlive the object.
    Capture(Core& core, std::shared_ptr<FunctionQueue> queue, ICaptureFrames& cine,
            const PropertyQt<bool>& controlsOnLeft, const PropertyQt<bool>& autoCaptureMeasurements,
            QObject* parent = nullptr);
    ~Capture() override;

    /// The B/colour flip's value, or -1 when it is none of the four.
    int flip() const;
    double zoom() const;
    double pixelsPerMM() const { return pixelsPerMM_; }
    int screenWidth() const { return screenWidth_; }
    int screenHeight() const { return screenHeight_; }
    bool captureInProgress() const { return captureInProgress_; }
    int remainingCaptureTime() const { return remainingCaptureTime_; }
    int downloadProgress() const { return downloadProgress_; }
    bool downloading() const { return downloading_; }
    GlobalLabels* labels() const { return labels_; }
    Pictograms* pictograms() const { return pictograms_; }
    QVariant labelsVariant() const;
    QVariant pictogramsVariant() const;

    /// A pinned-labels model; an image capture fails while there is none.
    void setPinnedLabels(QObject* model);
    /// Replaces what a context shows of the measurements.
    void setMeasurements(ContextType type, std::vector<measure::ScreenMeasurement> visible,
                         std::vector<std::shared_ptr<const exam::Measurement>> measurements);

    Q_INVOKABLE void captureImage();
    /// Also ends a running prospective capture early.
    Q_INVOKABLE void captureCine();
    Q_INVOKABLE void cancelDownload();

public slots:
    void examStartedOrResumed(WorkflowPtr workflow, ProbeRef prb);
    void setControlsOnLeft(bool controlsOnLeft);
    void setAutoCaptureMeasurements(bool autoCaptureMmts);
    void newParameters(qov::CollectionWrapper parameters);
    void newImage(qov::ImageWrapper image);
    void newSpectrum(qov::ImageWrapper image);
    void newFrame(qulonglong start, qulonglong end);
    void onUnfrozenByUser();
    void setFrozen(bool freeze);
    void onWorkflowChanged();
    void toggleFlip();
    void setFlip(int flip);
    void setZoom(double zoom);
    void setPixelsPerMM(double pixelsPerMM);
    void setScreenWidth(int screenWidth);
    void setScreenHeight(int screenHeight);
    void setTrimTimes(std::uint64_t start, std::uint64_t end);
    void setRetrospectiveCineLength(int cineLengthSecs);
    void setProspectiveCineLength(int cineLengthSecs);
    void setCineContinuous(bool continuous);
    void setDownloadProgress(int progress);
    /// The exam and session that captures taken from now on are filed in.
    void setCaptureTarget(qov::model::CaptureTarget target);
    /// Ends a running prospective capture, as a second tap does; nothing when none runs.
    void endRecording();

signals:
    void notify(NotificationType type, QString message);
    void newCapture(CaptureType type, exam::Capture capture,
                    measure::VisibleMap visibleMeasurements, exam::CineRef cine, ProbeRef prb,
                    ImagesPtr imagesPtr, qov::model::CaptureTarget target);
    void newRawData(QUuid captureID, exam::CineRef cine, QString fileName, RawDataPtr rawData);
    void captureTriggered();
    void movieCaptured();
    void flipChanged(int flip);
    void zoomChanged(double zoom);
    void pixelsPerMMChanged(double pixelsPerMM);
    void screenWidthChanged(int screenWidth);
    void screenHeightChanged(int screenHeight);
    void imageCaptured();
    void cineCleared();
    void captureInProgressChanged(bool inProgress);
    void remainingCaptureTimeChanged(int remainingCaptureTime);
    void downloadProgressChanged(int progress);
    void downloadingChanged(bool inProgress);
    void clearTools();
    /// A prospective capture began recording for `target`; `recordingEnded` follows once
    /// its frames were handed on (or found missing).
    void recordingStarted(qov::model::CaptureTarget target);
    void recordingEnded(qov::model::CaptureTarget target);
    /// Every capture tapped for `target` (a still, a clip, a recording) is in flight from
    /// its tap until `captureLanded`, which follows its filing (`newCapture`) or its failure.
    void captureInFlight(qov::model::CaptureTarget target);
    void captureLanded(qov::model::CaptureTarget target);

private:
    struct Pending;

    DisplayContext& context(ContextType type) { return contexts_[type]; }
    exam::CineRef cineRef() const { return {cineID_, cineTime_}; }
    void renewCine();
    void showImages(ContextType type, const ImagesPtr& images);
    void clearAll();
    void endProspectiveCapture();
    CaptureDataPtr snapshot(std::vector<exam::Annotation> bColorPinned,
                            std::vector<exam::Annotation> spectrumPinned);
    /// Why a still cannot be taken of what is shown now.
    enum class StillFault { none, noImages, noPinnedLabels };
    /// Fills a still's images to fetch and its snapshot from what is shown now.
    StillFault prepareStill(Pending& pending);
    void stillFaultNotify(StillFault fault, const exam::CineRef& cine);
    /// `atTap` is the still as shown at the tap, or null when nothing could be taken then.
    void frozenStillDelivered(const std::shared_ptr<Pending>& pending,
                              const std::shared_ptr<const Pending>& atTap,
                              const cine::StorePtr& frames);
    void imagesDelivered(const std::shared_ptr<const Pending>& pending, const ImagesPtr& images);
    /// A tap on a frozen cine: one copy of what it holds, cut to the trim held at the answer.
    void captureFrozenCine(const std::shared_ptr<Pending>& pending);
    void frozenCineDelivered(const std::shared_ptr<Pending>& pending, const cine::StorePtr& frames);
    void startRecording(const std::shared_ptr<Pending>& pending);
    void cineDelivered(const std::shared_ptr<const Pending>& pending, const ImagesPtr& images);
    void fileCine(const Pending& pending, const ImagesPtr& images);
    void setCaptureInProgress(bool inProgress);
    void setRemainingCaptureTime(int seconds);
    void noImagesNotify(CaptureType type);
    void internalErrorNotify(const exam::CineRef& cine, const QString& reason);

    // Parameter callbacks.
    void setRawDataEnabled(bool enabled);
    Flip currentFlip() const { return contexts_.at(ContextType::bColor).flip; }
    void flipFromParameters(const boost::optional<Flip>& flip);
    void writeFlip();
    void setViewPort(const ViewPort& view);
    void setImageRect(const Rect& rect);
    void setSpectrumLayout(const GateInfo& gate, const TimeFrame& frame, const Rect& rect);
    void setAngleCorrection(Quantity angle);

    // Raw data.
    bool downloadRawData(const std::vector<exam::ImageRef>& images, const QUuid& captureID);
    void rawDataAnswered(const boost::optional<driver::Error>& error,
                         const RawDataResponseInfo& response, const exam::CineRef& cine,
                         const exam::ImageRef& first, const QUuid& captureID, unsigned download);
    void rawDataRead(const boost::optional<driver::Error>& error, const RawDataPtr& bytes,
                     const exam::CineRef& cine, const QString& fileName, const QUuid& captureID,
                     unsigned download);
    /// Ends the download unless a newer one has started since.
    void endDownload(unsigned download);
    void setDownloading(bool downloading);

    Core& core_;
    std::shared_ptr<FunctionQueue> queue_;
    ICaptureFrames& cine_;
    QUuid cineID_;
    QDateTime cineTime_;
    ProbeRef probe_;
    CaptureTarget target_;
    double pixelsPerMM_ = 0.0;
    int screenWidth_ = 0;
    int screenHeight_ = 0;
    bool controlsOnLeft_;
    bool autoCaptureMeasurements_;
    bool frozen_ = false;
    /// Numbers the recordings, so that an older one's end leaves a newer one running.
    unsigned recordings_ = 0;
    bool cineContinuous_ = false;
    bool captureInProgress_ = false;
    int remainingCaptureTime_ = 0;
    std::uint64_t trimStart_ = 0;
    std::uint64_t trimEnd_ = 0;
    bool rawDataEnabled_ = false;
    bool downloading_ = false;
    int downloadProgress_ = 0;
    std::function<void()> cancelRead_;
    unsigned downloads_ = 0; ///< numbers the downloads, so that a replaced one ends quietly
    std::map<ContextType, DisplayContext> contexts_;
    GlobalLabels* labels_;
    Pictograms* pictograms_;
    QPointer<measure::PinnedLabels> pinned_;
    parameter::Watchers watchers_;
    std::function<void()> writeFlip_;
};

} // namespace qov::model

Q_DECLARE_METATYPE(qov::model::CaptureType)
