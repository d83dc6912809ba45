/*
 * Declares the object that a QML page binds to and that the application answers. The page reads
 * the properties and sets outputSize; the application calls loadCapture, reacts to clearBuffer and
 * reloadCapture, and replies through captureLoaded. The frames themselves come by way of the cine,
 * to which the constructor subscribes. The listeners to reloadCapture have to be connected before
 * loadCapture is called, as it emits the request right away.
 */
#pragma once

// The review page of one stored capture: restores what is drawn around its image (image
// area, labels, pictograms, flip, zoom, control side, button height), asks the application
// to reload its frames into the cine and plays them once they are back.

#include "core/exam/ExamMetaTypes.h"
#include "core/thread/FunctionQueue.h"

#include <QObject>
#include <QSizeF>
#include <QUuid>
#include <QVariant>

#include <boost/optional/optional.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <list>
#include <memory>

namespace qov {

class IScrollable;
struct Probe;

namespace model {
class GlobalLabels;
class PictogramsReadOnly;
} // namespace model

class CaptureVideo : public QObject {
    Q_OBJECT
    Q_PROPERTY(QUuid captureID READ captureID NOTIFY captureIDChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(bool controlsOnLeft READ controlsOnLeft NOTIFY controlsOnLeftChanged)
    Q_PROPERTY(bool zoomed READ zoomed NOTIFY zoomedChanged)
    Q_PROPERTY(double buttonHeight READ buttonHeight NOTIFY buttonHeightChanged)
    Q_PROPERTY(double spectrumScaling READ spectrumScaling NOTIFY spectrumScalingChanged)
    Q_PROPERTY(QSizeF outputSize READ outputSize WRITE setOutputSize NOTIFY outputSizeChanged)
    Q_PROPERTY(QSizeF scaledSize READ scaledSize NOTIFY scaledSizeChanged)
    Q_PROPERTY(bool flipX READ flipX NOTIFY flipXChanged)
    Q_PROPERTY(bool flipY READ flipY NOTIFY flipYChanged)
    Q_PROPERTY(QVariant labels READ labelsVariant CONSTANT)
    Q_PROPERTY(QVariant pictograms READ pictogramsVariant CONSTANT)
public:
    using ProbePtr = std::shared_ptr<const Probe>;

    /// The cine is not owned and must outlive the object.
    CaptureVideo(const std::shared_ptr<FunctionQueue>& queue, IScrollable& cine,
                 QObject* parent = nullptr);
    ~CaptureVideo() override;

    /// Carries the probe of a reloaded capture.
    boost::signals2::signal<void(const ProbePtr&)> probeLoaded;

    QUuid captureID() const { return captureID_; }
    // Both flags are derived from state_, so they can never be true together; in idle both are
    // false.
    bool loading() const { return state_ == State::loading; }
    bool loaded() const { return state_ == State::loaded; }
    bool controlsOnLeft() const { return controlsOnLeft_; }
    bool zoomed() const { return zoomed_; }
    double buttonHeight() const { return buttonHeight_; }
    double spectrumScaling() const { return spectrumScaling_; }
    QSizeF outputSize() const { return outputSize_; }
    QSizeF scaledSize() const { return scaledSize_; }
    bool flipX() const { return flipX_; }
    bool flipY() const { return flipY_; }
    // The two models are created in the constructor and stay the same objects, which is why their
    // properties are CONSTANT; loadCapture changes only their contents.
    model::GlobalLabels* labels() const { return labels_; }
    model::PictogramsReadOnly* pictograms() const { return pictograms_; }
    QVariant labelsVariant() const;
    QVariant pictogramsVariant() const;

    /// Shows the capture of that ID, the first one found in the exam's sessions in order.
    void loadCapture(ExamPtr exam, QUuid captureID);

    // Returns to idle with a null capture ID; loadCapture also runs it first, whether or not the
    // new capture is found.
    Q_INVOKABLE void stop();

public slots:
    void setOutputSize(QSizeF outputSize);
    // The reply to reloadCapture. A null capture or probe, or IDs other than the current ones,
    // lead to stop().
    void captureLoaded(QUuid examID, CapturePtr capture, ProbePtr prbPtr);

signals:
    // Emitted by every stop(), hence also at the start of each loadCapture, before reloadCapture.
    void clearBuffer();
    // Emitted only if the capture was found, so the pointer is not null here, unlike in
    // captureChanged.
    void reloadCapture(QUuid examID, CapturePtr capture);
    void captureChanged(CapturePtr capture);
    void captureIDChanged(QUuid captureID);
    void loadingChanged(bool loading);
    void loadedChanged(bool loaded);
    void controlsOnLeftChanged(bool controlsOnLeft);
    void zoomedChanged(bool zoomed);
    void buttonHeightChanged(double buttonHeight);
    void spectrumScalingChanged(double spectrumScaling);
    void outputSizeChanged(QSizeF outputSize);
    void scaledSizeChanged(QSizeF scaledSize);
    void flipXChanged(bool flipX);
    void flipYChanged(bool flipY);

private:
    // loading lasts from the moment a capture is found until its frames are delivered; loaded
    // means playback has been requested.
    enum class State { idle, loading, loaded };

    void setState(State state);
    void setCaptureID(const QUuid& id);
    void framesDelivered(std::size_t count);
    void updateScaling();

    // Scoped connections, which disconnect when the object is destroyed.
    std::list<boost::signals2::scoped_connection> subscriptions_;
    std::shared_ptr<FunctionQueue> queue_;
    IScrollable& cine_;
    State state_ = State::idle;
    bool controlsOnLeft_ = false;
    bool zoomed_ = false;
    double buttonHeight_ = 0.0;
    // The ratio of scaled to image width, applied to the button height as well.
    double spectrumScaling_ = 1.0;
    // The button height at the capture's own size; updateScaling multiplies it to get
    // buttonHeight_.
    double baseButtonHeight_ = 0.0;
    // Negative until a size is set, so the first real size differs and is announced.
    QSizeF outputSize_{-1.0, -1.0};
    QSizeF scaledSize_{-1.0, -1.0};
    bool flipX_ = false;
    bool flipY_ = false;
    // Keeps the exam alive for the capture pointers handed out from it.
    ExamPtr exam_;
    QUuid captureID_;
    // The limits passed to the cine's playback: the trim if there is one, else the first and last
    // image times, and none for a capture without a range.
    boost::optional<std::uint64_t> playbackStart_;
    boost::optional<std::uint64_t> playbackEnd_;
    // Size of the stored image area, from which the scale is computed; its width must stay above
    // zero for a scale other than 1.
    QSizeF imageSize_{1.0, 1.0};
    model::GlobalLabels* labels_;
    model::PictogramsReadOnly* pictograms_;
};

} // namespace qov
