#pragma once

// A body pictogram placed on the live image or shown with a stored capture, with its role
// values, which the live placements and the review list share.

#include "core/exam/Pictogram.h"

#include <boost/optional/optional.hpp>

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QVariant>

namespace qov {

struct Pictogram {
    struct Probe {
        double rotation = 0.0;
        QPointF position;
        QSizeF size;
    };
    struct Markers {
        QPointF marker1;
        QPointF marker2;
        QSizeF markerSize;
    };

    Pictogram(QString id, int flip, QPointF position, boost::optional<Probe> probe,
              boost::optional<Markers> markers)
        : id(std::move(id)), flip(flip), position(position), probe(std::move(probe)),
          markers(std::move(markers)) {}

    QString id;
    int flip = 0;
    QPointF position;
    boost::optional<Probe> probe;
    boost::optional<Markers> markers;
    QSizeF size{-1.0, -1.0}; ///< as last reported by the user interface
};

/// The value of `role` (257 "id" to 267 "markerSize"); an invalid QVariant for any other.
QVariant pictogramRoleData(const Pictogram& pictogram, int role);
QHash<int, QByteArray> pictogramRoleNames();

/// The record kept with a capture: the markers become two boxes, {marker1, markerSize} and
/// {marker2, markerSize}.
exam::CapturePictogram toStored(const Pictogram& pictogram);
/// Markers only from at least two boxes; further boxes are ignored.
Pictogram fromStored(const exam::CapturePictogram& stored);

} // namespace qov
