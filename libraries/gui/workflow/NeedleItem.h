#pragma once

// One row of the needle selections: a catalogue entry offered by the loaded workflow, with
// when its type was last used and whether the user chose it.

#include "core/enums/types/NeedleEnums.h"
#include "core/image/NeedleGeometry.h"

#include <QDateTime>
#include <QString>

#include <boost/optional/optional.hpp>

namespace qov {

struct NeedleItem {
    NeedleType needleType = static_cast<NeedleType>(-1);
    QString icon; ///< ":/needles/<icon>", empty for an entry without a picture
    QString name;
    boost::optional<NeedleGeometry> geometry;
    QDateTime dateTime; ///< last use; the row's making until the first settings update
    QString note;       ///< the last-use text; empty until the first settings update
    bool selected = false;
};

} // namespace qov
