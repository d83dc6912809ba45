/*
 * Picks one of two label lists by context number and returns a copy, which later changes to the
 * lists do not touch.
 */
#include "gui/measure/PinnedLabels.h"

#include <stdexcept>
#include <string>

namespace qov::measure {

PinnedLabels::PinnedLabels(const PropertyQt<bool>& spectrumIsM, QObject* parent)
    : QObject(parent), spectrumIsM_(spectrumIsM.get()) {
    // The slot is named by text, so a change to its name or parameter type must be repeated here.
    spectrumIsM.connect(this, "setSpectrumIsM", {"bool"});
}

void PinnedLabels::setSpectrumIsM(bool spectrumIsM) {
    spectrumIsM_ = spectrumIsM;
}

const std::vector<exam::Annotation>& PinnedLabels::labelsOf(int context) const {
    switch (context) {
    case 0:
        return bColor_;
    case 1:
        return spectrum_;
    default:
        throw std::logic_error("Unknown context type: " + std::to_string(context));
    }
}

std::vector<exam::Annotation> PinnedLabels::labelCapture(int context) const {
    return labelsOf(context < 0 || context > 2 ? -1 : context);
}

} // namespace qov::measure
