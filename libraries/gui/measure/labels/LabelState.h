#pragma once

// One text label pinned onto an image: its identity and text, the units of its context and
// the geometry the label item reports. Owned by the pinned labels.

#include "core/enums/types/ImageEnums.h"
#include "gui/measure/geometry/Axes.h"

#include <boost/optional/optional.hpp>

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <vector>

namespace qov::measure {

class LabelState : public QObject {
    Q_OBJECT
public:
    /// Throws std::runtime_error for the vibro context, which has no units.
    LabelState(ContextType context, bool spectrumIsM, QUuid id, QString label);

    boost::optional<QPointF> anchor; ///< in `units`
    boost::optional<QSizeF> size;
    std::vector<QPointF> points; ///< in `units`
    PointUnits units;
    QUuid id;
    QString label;
};

} // namespace qov::measure
