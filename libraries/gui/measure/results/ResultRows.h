#pragma once

// Which rows a context of a captured image shows: the calculations still valid for it, then
// its own measurements that no shown calculation used.

#include "core/exam/Context.h"
#include "core/exam/Measurement.h"
#include "gui/measure/results/ResultItem.h"

#include <boost/optional/optional.hpp>

#include <QUuid>

#include <vector>

namespace qov::measure {

/// One input of a kept calculation, with the value it had when the calculation was made.
struct CalculationInput {
    QString label;
    boost::optional<QUuid> measurement;
    boost::optional<Quantity> value;
};

/// A calculation result kept with a context.
struct ContextCalculation {
    QUuid id;
    QString label;
    boost::optional<Quantity> value;
    std::vector<CalculationInput> inputs;
};

/// The rows over the context's shown measurement ids and its calculations. A calculation is
/// left out when it has no input, when none of its inputs names a shown measurement, or when
/// a measurement it names changed since (missing, not one single value, a value more than
/// 1e-6 away in the input's unit, or a unit that does not convert). Never throws for those.
std::vector<ResultItem> resultItems(const std::vector<ContextCalculation>& calculations,
                                    const std::vector<QUuid>& shown,
                                    const std::vector<exam::Measurement>& measurements);
/// The stored context keeps no calculations: its rows are its measurements.
std::vector<ResultItem> resultItems(const exam::Context& context,
                                    const std::vector<exam::Measurement>& measurements);

/// The same selection over several contexts, as summaries without ids.
std::vector<ResultSummary> contextOutputs(const std::vector<exam::Context>& contexts,
                                          const std::vector<exam::Measurement>& measurements);

inline std::vector<ResultItem> calculationRows(const exam::Context& context,
                                               const std::vector<exam::Measurement>& measurements) {
    return resultItems(context, measurements);
}

} // namespace qov::measure
