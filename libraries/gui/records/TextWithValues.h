#pragma once

// A measurement result as text with its values, and a result made of several parts.

#include "core/units/Quantity.h"

#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

namespace qov {

struct TextWithValues {
    TextWithValues() = default;
    TextWithValues(QString label_, Quantity value_, std::int64_t extra_)
        : label(std::move(label_)), value(std::move(value_)), extra(extra_) {}

    QString label;
    Quantity value;
    /// Its meaning belongs to the measurement code that fills it.
    std::int64_t extra = 0;
};

struct TextWithValuesList {
    TextWithValuesList() = default;
    TextWithValuesList(QString text_, Quantity value_, std::int64_t extra_,
                       std::vector<TextWithValues> parts_)
        : text(std::move(text_)), value(std::move(value_)), extra(extra_),
          parts(std::move(parts_)) {}

    /// A measurement's result from its own text and values and its parts. With exactly one
    /// part, the part comes first and the measurement's own result is the only part listed;
    /// otherwise the measurement's result comes first with every part in order.
    static TextWithValuesList fromParts(TextWithValues own, std::vector<TextWithValues> parts);

    QString text;
    Quantity value;
    std::int64_t extra = 0;
    std::vector<TextWithValues> parts;
};

bool operator==(const TextWithValues& a, const TextWithValues& b);
inline bool operator!=(const TextWithValues& a, const TextWithValues& b) {
    return !(a == b);
}

} // namespace qov
