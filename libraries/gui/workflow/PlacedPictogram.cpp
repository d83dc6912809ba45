/*
 * Turns one placed pictogram into the role values of a list model and converts it to and from the
 * record stored with a capture. Role numbers and their names must stay in step between the value
 * switch and the name table. The two conversions mirror each other, with the optional probe and
 * markers staying optional in both directions.
 */
#include "gui/workflow/PlacedPictogram.h"

namespace qov {

QVariant pictogramRoleData(const Pictogram& pictogram, int role) {
    const auto& probe = pictogram.probe;
    const auto& markers = pictogram.markers;
    switch (role) {
    case 257:
        return pictogram.id;
    case 258:
        return pictogram.flip;
    case 259:
        return pictogram.position;
    // Without a probe the three probe roles still give usable values, here 0.0; "visible" tells
    // whether they come from a real probe.
    case 260:
        return probe ? probe->rotation : 0.0;
    case 261:
        return probe ? probe->position : QPointF(0.0, 0.0);
    case 262:
        return probe ? probe->size : QSizeF(0.2, 0.2);
    case 263:
        return probe.has_value();
    case 264:
        return markers.has_value();
    case 265:
        // An invalid QVariant stands for absent markers, so a reader can tell them from a marker
        // at (0, 0).
        return markers ? QVariant(markers->marker1) : QVariant();
    case 266:
        return markers ? QVariant(markers->marker2) : QVariant();
    case 267:
        return markers ? QVariant(markers->markerSize) : QVariant();
    default:
        return {};
    }
}

QHash<int, QByteArray> pictogramRoleNames() {
    return {{257, "id"},      {258, "flip"},    {259, "position"},  {260, "rotation"},
            {261, "probe"},   {262, "size"},    {263, "visible"},   {264, "hasMarkers"},
            {265, "marker1"}, {266, "marker2"}, {267, "markerSize"}};
}

exam::CapturePictogram toStored(const Pictogram& pictogram) {
    exam::CapturePictogram stored;
    stored.name = pictogram.id;
    stored.flip = pictogram.flip;
    stored.position = pictogram.position;
    stored.size = pictogram.size;
    // Both boxes get the same size, because a placed pictogram has one size for its two markers.
    // Without markers the list stays empty.
    if (pictogram.markers) {
        stored.markers = {{pictogram.markers->marker1, pictogram.markers->markerSize},
                          {pictogram.markers->marker2, pictogram.markers->markerSize}};
    }
    if (pictogram.probe) {
        stored.probe = exam::PictogramProbe{pictogram.probe->position, pictogram.probe->size,
                                            pictogram.probe->rotation};
    }
    return stored;
}

Pictogram fromStored(const exam::CapturePictogram& stored) {
    boost::optional<Pictogram::Probe> probe;
    if (stored.probe) {
        probe =
            Pictogram::Probe{stored.probe->rotation, stored.probe->position, stored.probe->size};
    }
    boost::optional<Pictogram::Markers> markers;
    // The size is taken from the first box alone. Two boxes of sizes 0.1 and 0.2 come back as two
    // markers of size 0.1.
    if (stored.markers.size() >= 2) {
        markers = Pictogram::Markers{stored.markers[0].position, stored.markers[1].position,
                                     stored.markers[0].size};
    }
    Pictogram pictogram(stored.name, stored.flip, stored.position, probe, markers);
    // The constructor takes no size, so it is set afterwards; otherwise it would stay at (-1, -1).
    pictogram.size = stored.size;
    return pictogram;
}

} // namespace qov
