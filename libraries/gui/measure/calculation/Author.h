#pragma once

// A calculation table file: the formulas that derive values from measurements, and lookup
// tables, read from ":/tables/<name>.yml".

#include "core/enums/types/UnitsEnums.h"
#include "core/meta/Extern.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"

#include <boost/optional/optional.hpp>

#include <QString>
#include <QUuid>

#include <vector>

namespace qov::measure {

/// An inclusive interval of admissible values.
struct Range {
    double from = 0.0;
    double to = 0.0;
};

inline auto qovFields(const Range*) {
    return meta::fields(meta::field("from", &Range::from).required(),
                        meta::field("to", &Range::to).required());
}

QOV_RECORD_EQUALITY(Range)

/// One named input of a formula: the tag looked up and the unit the formula takes it in.
struct EquationInput {
    QString tag;
    QString as;
    UnitType units = UnitType::um;
    boost::optional<Range> range;
};

inline auto qovFields(const EquationInput*) {
    return meta::fields(meta::field("tag", &EquationInput::tag).required(),
                        meta::field("as", &EquationInput::as).required(),
                        meta::field("units", &EquationInput::units).required(),
                        meta::field("range", &EquationInput::range));
}

QOV_RECORD_EQUALITY(EquationInput)

/// One formula, its result known by tag (within its group, when it has one).
struct Equation {
    QUuid id;
    QString label;
    QString tag;
    bool forceUnits = false;
    boost::optional<QString> group;
    boost::optional<UnitType> units;
    boost::optional<Range> range;
    std::vector<EquationInput> inputs;
    QString equation;
    QString reference;
};

inline auto qovFields(const Equation*) {
    return meta::fields(
        meta::field("id", &Equation::id).required(),
        meta::field("label", &Equation::label).required(),
        meta::field("tag", &Equation::tag).required(),
        meta::field("forceUnits", &Equation::forceUnits), meta::field("group", &Equation::group),
        meta::field("units", &Equation::units), meta::field("range", &Equation::range),
        meta::field("inputs", &Equation::inputs),
        meta::field("equation", &Equation::equation).required(),
        meta::field("reference", &Equation::reference).required());
}

QOV_RECORD_EQUALITY(Equation)

/// The tag and unit of one side of a lookup table.
struct Mapping {
    QString tag;
    UnitType units = UnitType::um;
};

inline auto qovFields(const Mapping*) {
    return meta::fields(meta::field("tag", &Mapping::tag).required(),
                        meta::field("units", &Mapping::units).required());
}

QOV_RECORD_EQUALITY(Mapping)

/// A lookup table from one measured quantity to another.
struct Table {
    QUuid id;
    QString label;
    Mapping output;
    Mapping input;
    std::vector<double> in;
    std::vector<double> out;
    QString reference;
};

inline auto qovFields(const Table*) {
    return meta::fields(
        meta::field("id", &Table::id).required(), meta::field("label", &Table::label).required(),
        meta::field("output", &Table::output).required(),
        meta::field("input", &Table::input).required(), meta::field("in", &Table::in),
        meta::field("out", &Table::out), meta::field("reference", &Table::reference).required());
}

QOV_RECORD_EQUALITY(Table)

/// One table file.
struct Author {
    QString title;
    std::vector<Equation> equations;
    std::vector<Table> tables;
};

inline auto qovFields(const Author*) {
    return meta::fields(meta::field("title", &Author::title).required(),
                        meta::field("equations", &Author::equations),
                        meta::field("tables", &Author::tables));
}

QOV_RECORD_EQUALITY(Author)

/// Decodes a parsed document. With a walker tree, a flag, number or unit written as an
/// equation is kept on the tree; without one it is refused.
Author parseAuthor(const YAML::Node& document, meta::Walker<Author>* walker = nullptr);

/// The base names of the ".yml" files in ":/tables", in name order ignoring case.
std::vector<QString> listAuthors();

/// Reads ":/tables/<name>.yml". A file that does not open, and a name that is not a plain
/// file name, fail with "Could not open descriptor: <path>"; decoding errors propagate.
Author loadAuthor(const QString& name);

} // namespace qov::measure

QOV_META_EXTERN_RECORD(qov::measure::Author);
