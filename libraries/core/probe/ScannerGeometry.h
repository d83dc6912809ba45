#pragma once

// The transducer surface of a probe, as scan conversion needs it: where each element sits
// and where it points. Lengths are in µm, angles in radians; x runs across the array and y
// downwards, with the centre of a curved array's arc at y = 0.

#include "core/enums/types/ProbeEnums.h"

#include <utility>

namespace qov {
struct Probe;
}

namespace qov::probe {

/// The image line through a point, as `ScannerGeometry::lineThrough` finds it.
struct LineThrough {
    double element = 0.0; ///< fractional element index
    /// The line's direction in radians: its steering plus the surface normal's angle there.
    double direction = 0.0;
    std::pair<double, double> position; ///< the element's point of the surface
    /// The point lies above the array surface (behind the element).
    bool above = false;
};

class ScannerGeometry {
public:
    /// Throws std::runtime_error "Invalid scanner radius: " for a curved array of radius 0.
    explicit ScannerGeometry(const Probe& probe, bool flip = false);

    /// The beam angle of a fractional element index: 0 for a linear array.
    double elementAngle(double element) const;
    /// The position of a fractional element index; throws "Unknown scanner type: " for an
    /// array type other than curved or linear.
    std::pair<double, double> elementPosition(double element) const;

    /// The line through (x, y) among the lines from `firstElement` steered `firstSteer`
    /// (radians) to `lastElement` steered `lastSteer`, element and steering varying together
    /// linearly. Solved by Newton iteration; the point may lie outside the lines' span.
    LineThrough lineThrough(double x, double y, double firstElement, double lastElement,
                            double firstSteer, double lastSteer) const;

    Type type() const { return type_; }
    double centreElement() const { return centre_; }
    double pitch() const { return pitch_; }
    /// +1, or -1 when the image is flipped left to right.
    double sign() const { return sign_; }
    /// The angle the arc of a curved array spans; 0 for a linear one.
    double span() const { return span_; }
    double radius() const { return radius_; }
    /// From the element surface to the image origin along the centre line: the lens (and a
    /// fitted adapter), plus the radius for a curved array.
    double originOffset() const { return originOffset_; }
    /// How deep the arc of a curved array lies below the face of a linear adapter; else 0.
    double sag() const { return sag_; }

    // Earlier names.
    double lensOffset() const { return originOffset_; }
    double adapterDepth() const { return sag_; }

private:
    Type type_;
    double centre_ = 0.0;
    double pitch_ = 0.0;
    double sign_ = 1.0;
    double span_ = 0.0;
    double radius_ = 0.0;
    double originOffset_ = 0.0;
    double sag_ = 0.0;
};

} // namespace qov::probe
