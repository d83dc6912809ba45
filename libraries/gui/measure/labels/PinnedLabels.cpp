/*
 * Owns the pinned label states in two lists and passes them to label items as wrappers, which hold
 * a guarded pointer and no ownership. A pin enters through pinnedLabel, which stores the state
 * before it signals. drop and removeLabel work the other way round: they destroy the state first
 * and signal afterwards, so a receiver that still holds a wrapper finds a null label. labelsOf
 * maps a context number to its list and rejects unknown numbers for its callers.
 */
#include "gui/measure/labels/PinnedLabels.h"

#include "core/qt/OptionalSlots.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qov::measure {

void registerLabelWrapper() {
    // The static makes repeated calls register once. The name must stay fully qualified, because
    // the signal, slot and queued call strings below look the type up by that spelling.
    static const int id = qRegisterMetaType<LabelWrapper>("qov::measure::LabelWrapper");
    (void)id;
}

PinnedLabels::PinnedLabels(const PropertyQt<bool>& spectrumIsM, QObject* parent)
    : QObject(parent), spectrumIsM_(spectrumIsM.get()) {
    registerLabelWrapper();
    qRegisterMetaType<ContextTypeQt::Enum>();
    // The slot is named by text, so renaming setSpectrumIsM means changing this string as well.
    spectrumIsM.connect(this, "setSpectrumIsM", {"bool"});
}

PinnedLabels::~PinnedLabels() = default;

void PinnedLabels::setSpectrumIsM(bool spectrumIsM) {
    spectrumIsM_ = spectrumIsM;
}

PinnedLabels::Labels& PinnedLabels::labelsOf(int context) {
    // The cast takes away only the constness added on this line; the object itself is not const in
    // this overload.
    return const_cast<Labels&>(static_cast<const PinnedLabels*>(this)->labelsOf(context));
}

const PinnedLabels::Labels& PinnedLabels::labelsOf(int context) const {
    switch (context) {
    case 0:
        return bColor_;
    case 1:
        return spectrum_;
    default:
        throw std::logic_error("Unknown context type: " + std::to_string(context));
    }
}

void PinnedLabels::newListener(ContextTypeQt::Enum type, QObject* listener) {
    if (type == ContextTypeQt::BColor) {
        // Connected by signature text because the listener is known only as a QObject; both
        // strings must match the declared parameter type exactly.
        connect(this, SIGNAL(createBColor(qov::measure::LabelWrapper)), listener,
                SLOT(onCreateLabel(qov::measure::LabelWrapper)));
    } else {
        connect(this, SIGNAL(createSpectrum(qov::measure::LabelWrapper)), listener,
                SLOT(onCreateLabel(qov::measure::LabelWrapper)));
    }
    if (optionalSlotName(listener, SLOT(onCreateLabel(qov::measure::LabelWrapper))).empty()) {
        throw std::logic_error(std::string("Object type ") + listener->metaObject()->className() +
                               " has no onCreateLabel slot");
    }
    // A label dropped before its queued call runs arrives as a null label, since the wrapper
    // guards the pointer.
    for (const auto& state : labelsOf(type)) {
        // Queued, so the replay reaches the subscriber after it has finished registering.
        QMetaObject::invokeMethod(
            listener, "onCreateLabel", Qt::QueuedConnection,
            Q_ARG(qov::measure::LabelWrapper, LabelWrapper(state.get(), boost::none)));
    }
}

void PinnedLabels::pinnedLabel(ContextTypeQt::Enum type, QUuid id, QString label,
                               QPointF posPixels) {
    Labels& labels = labelsOf(type);
    // The state lives on the heap, so wrappers handed out earlier stay valid when the list grows
    // and reallocates.
    labels.push_back(std::make_unique<LabelState>(static_cast<ContextType>(type), spectrumIsM_, id,
                                                  std::move(label)));
    const LabelWrapper wrapper(labels.back().get(), posPixels);
    if (type == ContextTypeQt::BColor) {
        emit createBColor(wrapper);
    } else {
        emit createSpectrum(wrapper);
    }
}

void PinnedLabels::drop(ContextTypeQt::Enum type) {
    Labels& labels = labelsOf(type);
    if (labels.empty()) {
        return;
    }
    // Destroys the labels from the newest to the oldest, and before the signal below. An empty
    // list has already returned, so clearing twice signals once.
    while (!labels.empty()) {
        labels.pop_back();
    }
    emit cleared(type);
}

void PinnedLabels::newImage(ImageWrapper) {
    drop(ContextTypeQt::BColor);
}

void PinnedLabels::newSpectrum(ImageWrapper) {
    drop(ContextTypeQt::Spectrum);
}

void PinnedLabels::setFrozen(bool freeze) {
    if (!freeze) {
        clearTools();
    }
}

void PinnedLabels::clearTools() {
    drop(ContextTypeQt::BColor);
    drop(ContextTypeQt::Spectrum);
}

void PinnedLabels::removeLabel(QUuid id) {
    for (Labels* labels : {&bColor_, &spectrum_}) {
        // Erasing destroys the matching states, so their wrappers are null by the time the removal
        // is announced.
        labels->erase(std::remove_if(labels->begin(), labels->end(),
                                     [&id](const auto& state) { return state->id == id; }),
                      labels->end());
    }
    emit removedLabel(id);
}

void PinnedLabels::resizeLabel(QUuid id, QSizeF size) {
    for (Labels* labels : {&bColor_, &spectrum_}) {
        const auto found = std::find_if(labels->begin(), labels->end(),
                                        [&id](const auto& state) { return state->id == id; });
        if (found != labels->end()) {
            (*found)->size = size;
        }
    }
}

std::vector<exam::Annotation> PinnedLabels::labelCapture(int context) const {
    std::vector<exam::Annotation> capture;
    for (const auto& state : labelsOf(context < 0 || context > 2 ? -1 : context)) {
        // A label whose geometry is still incomplete is left out of the capture without an error.
        if (!state->anchor || !state->size || state->points.empty()) {
            continue;
        }
        const PointUnits& units = state->units;
        // Pairs x and y with their own units, as the two axes of a context may differ.
        const auto physical = [&units](const QPointF& p) {
            return exam::PhysicalPoint{{p.x(), units.x}, {p.y(), units.y}};
        };
        exam::Annotation annotation{state->label, *state->size, physical(*state->anchor), {}};
        for (const QPointF& point : state->points) {
            annotation.targets.push_back(physical(point));
        }
        capture.push_back(std::move(annotation));
    }
    return capture;
}

} // namespace qov::measure

#include "moc_PinnedLabels.cpp"
