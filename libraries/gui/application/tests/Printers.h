#pragma once

// How the tests print Qt texts and optionals in failure messages.

#include <QByteArray>
#include <QString>

#include <boost/optional/optional.hpp>
#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

namespace boost {

template <class T>
void PrintTo(const optional<T>& value, std::ostream* out) {
    *out << (value ? ::testing::PrintToString(*value) : std::string("none"));
}

} // namespace boost
