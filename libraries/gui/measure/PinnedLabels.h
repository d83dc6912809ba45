#pragma once

// The text labels the user pins onto the B/colour image or the spectrum, one list per
// context, handed to an image capture in physical units.

#include "core/exam/Measurement.h"
#include "core/qt/PropertyQt.h"

#include <QObject>

#include <vector>

namespace qov::measure {

class PinnedLabels : public QObject {
    Q_OBJECT
public:
    /// Takes the property's value and follows it.
    PinnedLabels(const PropertyQt<bool>& spectrumIsM, QObject* parent = nullptr);

    bool spectrumIsM() const { return spectrumIsM_; }

    /// The labels of context 0 (B/colour) or 1 (spectrum), in list order. Any other number throws
    /// std::logic_error "Unknown context type: " and the number, numbers above 2 (or negative)
    /// named -1.
    std::vector<exam::Annotation> labelCapture(int context) const;

public slots:
    /// Used for labels pinned later.
    void setSpectrumIsM(bool spectrumIsM);

private:
    const std::vector<exam::Annotation>& labelsOf(int context) const;

    // Pinning labels arrives with the label states; until then both lists stay empty.
    std::vector<exam::Annotation> bColor_;
    std::vector<exam::Annotation> spectrum_;
    bool spectrumIsM_ = false;
};

} // namespace qov::measure
