#pragma once

// The records a report is built of: its sections, their field lines and groups of lines.

#include "gui/records/FieldOption.h"

#include <QString>

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace qov::report {

/// One line of a report section that shows a workflow field.
struct FieldLine {
    /// 0 for a text, notes or date field, 1 for a choice field, 2 for an option field.
    enum Kind : std::int32_t { plain = 0, choice = 1, option = 2 };

    FieldLine() = default;
    FieldLine(QString label_, std::int32_t kind_, boost::optional<QString> value_,
              boost::optional<bool> flag_, boost::optional<bool> visible_,
              std::vector<ChoiceEntry> choices_)
        : label(std::move(label_)), kind(kind_), value(std::move(value_)), flag(flag_),
          visible(visible_), choices(std::move(choices_)) {}

    QString label;
    std::int32_t kind = plain;
    /// The field's current value; empty for choice and option fields.
    boost::optional<QString> value;
    /// Left empty by the report builder.
    boost::optional<bool> flag;
    /// Empty when the field has no visibility condition.
    boost::optional<bool> visible;
    std::vector<ChoiceEntry> choices;
};

/// The lines of one group of fields under its title.
struct FieldGroup {
    FieldGroup() = default;
    FieldGroup(QString title_, std::vector<FieldLine> fields_)
        : title(std::move(title_)), fields(std::move(fields_)) {}

    QString title;
    std::vector<FieldLine> fields;
};

} // namespace qov::report

namespace qov {

/// A report section: its loose field lines, then one group per group of fields.
struct OptionalTextList {
    OptionalTextList() = default;
    OptionalTextList(boost::optional<QString> title_, std::vector<report::FieldLine> lines_,
                     std::vector<report::FieldGroup> groups_)
        : title(std::move(title_)), lines(std::move(lines_)), groups(std::move(groups_)) {}

    boost::optional<QString> title;
    std::vector<report::FieldLine> lines;
    std::vector<report::FieldGroup> groups;
};

} // namespace qov
