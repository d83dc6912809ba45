#pragma once

// A section of a form in the review and the report: rows one below the other, then one
// column per group instance.

#include "gui/report/ReviewField.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <vector>

namespace qov::report {

struct FieldColumn {
    QString header; ///< the group instance's name
    std::vector<ReviewField> fields;

    friend bool operator==(const FieldColumn& a, const FieldColumn& b) {
        return a.header == b.header && a.fields == b.fields;
    }
    friend bool operator!=(const FieldColumn& a, const FieldColumn& b) { return !(a == b); }
};

struct FieldSection {
    boost::optional<QString> title; ///< absent on continuation sections
    std::vector<ReviewField> fields;
    std::vector<FieldColumn> columns; ///< every column has its rows in the same order

    friend bool operator==(const FieldSection& a, const FieldSection& b) {
        return a.title == b.title && a.fields == b.fields && a.columns == b.columns;
    }
    friend bool operator!=(const FieldSection& a, const FieldSection& b) { return !(a == b); }
};

// The names other callers give the same records.
using Field = ReviewField;
using Section = FieldSection;
using Column = FieldColumn;

} // namespace qov::report
