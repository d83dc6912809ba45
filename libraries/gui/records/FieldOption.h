#pragma once

// One choice of a choice or option field and whether it is selected: a row of the review's and
// the report's forms. Here, below the report, so that every model can name it.

#include <QString>

#include <utility>

namespace qov::report {

/// One choice of a choice or option row and whether the stored values select it.
struct FieldOption {
    FieldOption() = default;
    FieldOption(QString text_, bool selected_) : text(std::move(text_)), selected(selected_) {}

    QString text;
    bool selected = false;

    friend bool operator==(const FieldOption& a, const FieldOption& b) {
        return a.text == b.text && a.selected == b.selected;
    }
    friend bool operator!=(const FieldOption& a, const FieldOption& b) { return !(a == b); }
};

/// The name the report's field lines give it.
using ChoiceEntry = FieldOption;

} // namespace qov::report
