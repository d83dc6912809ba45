/*
 * Fixes a label's units at construction from its context and the spectrum flag; its geometry
 * starts out empty.
 */
#include "gui/measure/labels/LabelState.h"

#include "gui/measure/results/Vocabulary.h"

#include <utility>

namespace qov::measure {

LabelState::LabelState(ContextType context, bool spectrumIsM, QUuid id_, QString label_)
    : units(contextUnits(context, spectrumIsM)), id(id_), label(std::move(label_)) {}

} // namespace qov::measure

#include "moc_LabelState.cpp"
