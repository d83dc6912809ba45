#pragma once

// A pinned label as handed to the label items of the user interface ("qov::measure::
// LabelWrapper"): the label state, null once it is gone, and where the user pinned it.

#include "gui/measure/labels/LabelState.h"

#include <boost/optional/optional.hpp>

#include <QMetaType>
#include <QPointF>
#include <QPointer>

namespace qov::measure {

class LabelWrapper {
public:
    LabelWrapper() = default;
    LabelWrapper(LabelState* label, boost::optional<QPointF> position)
        : label_(label), position_(position) {}

    LabelState* label() const { return label_.data(); }
    /// Pixels; none when an existing label is replayed to a late subscriber.
    const boost::optional<QPointF>& position() const { return position_; }

private:
    QPointer<LabelState> label_;
    boost::optional<QPointF> position_;
};

/// Registers the wrapper under its qualified name; safe to call more than once.
void registerLabelWrapper();

} // namespace qov::measure

Q_DECLARE_METATYPE(qov::measure::LabelWrapper)
