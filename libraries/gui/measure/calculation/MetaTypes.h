/*
 * Makes the measurement records and their vectors known to QVariant, so that signals can carry
 * them.
 */
#pragma once

// Qt type declarations of the measurement records that travel in signals.

#include "core/exam/ExamMetaTypes.h"
#include "gui/measure/geometry/EquationUpdate.h"
#include "gui/measure/geometry/ScreenMeasurement.h"
#include "gui/workflow/Measurement.h"

#include <QMetaType>
#include <QPointF>

#include <vector>

// The macro needs complete types and has to stand outside the namespaces, hence the includes and
// the qualified names.
Q_DECLARE_METATYPE(qov::ContextType)
Q_DECLARE_METATYPE(qov::measure::InputQPtr)
Q_DECLARE_METATYPE(qov::measure::ResultPtr)
Q_DECLARE_METATYPE(qov::measure::UpdatePtr)
Q_DECLARE_METATYPE(std::vector<qov::measure::ScreenMeasurement>)
Q_DECLARE_METATYPE(qov::workflow::Measurement)
Q_DECLARE_METATYPE(std::vector<qov::workflow::Measurement>)
Q_DECLARE_METATYPE(std::vector<QPointF>)
