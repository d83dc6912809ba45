#pragma once

// Readable failure messages for the members of workflow records.

#include <gtest/gtest.h>

#include <QString>

#include <boost/optional/optional.hpp>

#include <ostream>
#include <string>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace boost {
template <class T>
void PrintTo(const optional<T>& value, std::ostream* out) {
    *out << (value ? ::testing::PrintToString(*value) : std::string("none"));
}
} // namespace boost
