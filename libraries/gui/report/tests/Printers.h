/*
 * Supplies PrintTo overloads that GoogleTest finds by argument-dependent lookup, which is why each
 * one stands in the namespace of the type it prints.
 */
#pragma once

// Readable failure messages for Qt texts, optional values and the report's rows.

#include "gui/report/FieldSection.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <boost/optional/optional.hpp>

#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join("|").toStdString() << ']';
}

namespace boost {
// An empty optional prints as none without quotes, while a QString holding that word prints with
// them, so the two stay distinguishable.
template <class T>
void PrintTo(const optional<T>& value, std::ostream* out) {
    *out << (value ? ::testing::PrintToString(*value) : std::string("none"));
}
} // namespace boost

namespace qov {
inline void PrintTo(const ReviewField& row, std::ostream* out) {
    *out << "{" << row.title.toStdString() << ", kind " << row.kind << ", "
         << ::testing::PrintToString(row.value) << ", flags " << row.computed << row.readOnly
         << row.conditional << row.conditionMet << ", " << row.options.size() << " options}";
}
} // namespace qov
