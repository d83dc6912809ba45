#pragma once

// One display row of a form in the review and the report.

#include "gui/records/FieldOption.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace qov {

struct ReviewField {
    enum Kind : std::int32_t { Text = 0, SingleChoice = 1, MultipleChoice = 2, PictogramImage = 3 };

    /// (computed, readOnly) and (conditional, conditionMet) are set as pairs.
    using FlagPair = std::pair<bool, bool>;

    ReviewField() = default;
    ReviewField(QString title_, Kind kind_, boost::optional<QString> value_, FlagPair computed_,
                FlagPair condition_, std::vector<report::FieldOption> options_ = {})
        : title(std::move(title_)), kind(kind_), value(std::move(value_)),
          computed(computed_.first), readOnly(computed_.second), conditional(condition_.first),
          conditionMet(condition_.second), options(std::move(options_)) {}

    QString title;
    Kind kind = Text;
    /// The stored text of a text row; absent when nothing is stored and on choice rows.
    boost::optional<QString> value;
    bool computed = false;
    bool readOnly = false;
    bool conditional = false;
    bool conditionMet = false;
    std::vector<report::FieldOption> options;

    friend bool operator==(const ReviewField& a, const ReviewField& b) {
        return a.title == b.title && a.kind == b.kind && a.value == b.value &&
               a.computed == b.computed && a.readOnly == b.readOnly &&
               a.conditional == b.conditional && a.conditionMet == b.conditionMet &&
               a.options == b.options;
    }
    friend bool operator!=(const ReviewField& a, const ReviewField& b) { return !(a == b); }
};

} // namespace qov
