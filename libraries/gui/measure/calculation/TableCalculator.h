#pragma once

// One formula of a calculation table prepared for evaluation over looked-up values.

#include "core/equationq/EquationQ.h"
#include "core/units/Quantity.h"
#include "gui/measure/calculation/Author.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <set>
#include <vector>

namespace qov::measure {

class TableCalculator {
public:
    /// An input of the formula by its "as" name.
    struct Input {
        UnitType units = UnitType::um;
        QString tag;
        boost::optional<Range> range;
    };

    using Lookup = std::function<boost::optional<Quantity>(const QString& tag)>;

    /// Throws the parser's error for an equation text that does not parse.
    explicit TableCalculator(const Equation& source);
    TableCalculator(TableCalculator&&) noexcept = default;
    TableCalculator& operator=(TableCalculator&&) noexcept = default;

    /// The result in `units`, or nothing when inputs are missing or out of range or the
    /// result is out of range. Unit mismatches, names no input declares (std::out_of_range),
    /// non-quantity results and unit-carrying results under forceUnits throw.
    boost::optional<Quantity> calculate(const Lookup& lookup) const;

    bool usesAnyTag(const std::set<QString>& tags) const;

    EquationQ equation;
    QUuid id;
    QString tag;
    QString label;
    bool forceUnits = false;
    boost::optional<UnitType> units;
    boost::optional<Range> range;
    std::map<QString, Input> inputs;
    std::vector<QString> inputTags;

private:
    boost::optional<double> inputValue(const QString& name, const Lookup& lookup) const;
};

} // namespace qov::measure
