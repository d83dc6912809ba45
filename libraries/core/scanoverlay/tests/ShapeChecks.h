#pragma once

// Probes and point checks that the shape tests share.

#include "core/probe/Probe.h"

#include <QPointF>

#include <gtest/gtest.h>

namespace qov::prescan {

inline Probe probeOf(probe::Type type, double radius) {
    Probe p;
    p.geometry = {type, 128, 300.0, radius, 1.0};
    return p;
}

/// A probe of the type with the radius of a curved probe, or none.
inline Probe probeOf(probe::Type type) {
    return probeOf(type, type == probe::Type::curved ? 40.0 : 0.0);
}

inline void expectNear(const QPointF& a, const QPointF& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x(), b.x(), tolerance) << "y " << a.y() << " / " << b.y();
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace qov::prescan
