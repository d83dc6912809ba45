#pragma once

// The text labels the user pins onto the B/colour image or the spectrum, one list per
// context: announced to the label items that subscribe, replayed to late subscribers, dropped
// with a new image, an unfreeze or cleared tools, and handed to an image capture in physical
// units.

#include "core/exam/Measurement.h"
#include "core/qt/PropertyQt.h"
#include "gui/imageutilities/ImageWrapper.h"
#include "gui/measure/labels/LabelWrapper.h"
#include "gui/records/EnumsQt.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <memory>
#include <vector>

namespace qov::measure {

class PinnedLabels : public QObject {
    Q_OBJECT
public:
    /// Takes the property's value and follows it.
    PinnedLabels(const PropertyQt<bool>& spectrumIsM, QObject* parent = nullptr);
    ~PinnedLabels() override;

    bool spectrumIsM() const { return spectrumIsM_; }

    /// The labels of context 0 (B/colour) or 1 (spectrum) that have an anchor, a size and at
    /// least one point, in list order. Any other number throws std::logic_error "Unknown
    /// context type: " and the number, numbers above 2 (or negative) named -1.
    std::vector<exam::Annotation> labelCapture(int context) const;

    /// Subscribes `listener`'s slot onCreateLabel(qov::measure::LabelWrapper) to the labels
    /// of the context and queues one call per label already held, without position. Throws
    /// std::logic_error for a listener without that slot and for an unknown context.
    Q_INVOKABLE void newListener(qov::ContextTypeQt::Enum type, QObject* listener);
    /// Removes the labels with this id from both contexts; announced even when none matched.
    Q_INVOKABLE void removeLabel(QUuid id);
    /// The size the label item gave the first label with this id in each context.
    Q_INVOKABLE void resizeLabel(QUuid id, QSizeF size);

public slots:
    void pinnedLabel(qov::ContextTypeQt::Enum type, QUuid id, QString label, QPointF posPixels);
    void newImage(qov::ImageWrapper image);
    void newSpectrum(qov::ImageWrapper image);
    /// Unfreezing drops the B/colour labels, then the spectrum labels.
    void setFrozen(bool freeze);
    void clearTools();
    /// Used for labels pinned later.
    void setSpectrumIsM(bool spectrumIsM);

signals:
    void createBColor(qov::measure::LabelWrapper wrapper);
    void createSpectrum(qov::measure::LabelWrapper wrapper);
    void cleared(qov::ContextTypeQt::Enum type);
    void removedLabel(QUuid id);

private:
    using Labels = std::vector<std::unique_ptr<LabelState>>;

    Labels& labelsOf(int context);
    const Labels& labelsOf(int context) const;
    void drop(ContextTypeQt::Enum type);

    Labels bColor_;
    Labels spectrum_;
    bool spectrumIsM_ = false;
};

} // namespace qov::measure
