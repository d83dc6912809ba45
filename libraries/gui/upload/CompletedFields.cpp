/*
 * Turns report fields into label and value rows for a list view. Construction and later updates
 * get the value text from the same function, so a row reads the same whichever way it was made. An
 * update compares each row with its field and reports just the roles that differ.
 */
#include "gui/upload/CompletedFields.h"

#include <QStringList>

namespace qov {

namespace {

CompletedField makeRow(const ReviewField& field) {
    return {field.title, fieldValueText(field)};
}

} // namespace

QString fieldValueText(const ReviewField& field) {
    switch (field.kind) {
    case ReviewField::SingleChoice:
    case ReviewField::MultipleChoice: {
        QStringList chosen;
        for (const report::FieldOption& option : field.options) {
            if (option.selected) {
                chosen << option.text;
            }
        }
        // Options keep their field order: with A and C selected out of A, B and C the text is "A,
        // C"; with none selected it is empty.
        return chosen.join(", ");
    }
    case ReviewField::Text:
        // A text field without a value gives an empty string.
        return field.value.value_or(QString());
    default:
        return {};
    }
}

CompletedFields::CompletedFields(const std::vector<ReviewField>& fields, QObject* parent)
    : Vector(parent) {
    items.reserve(fields.size());
    for (const ReviewField& field : fields) {
        items.push_back(makeRow(field));
    }
}

CompletedFields::~CompletedFields() = default;

QHash<int, QByteArray> CompletedFields::roleNames() const {
    // The role numbers are repeated in roleData() and setFields(), and all three have to agree.
    return {{Qt::UserRole + 1, "displayText"}, {Qt::UserRole + 2, "value"}};
}

QVariant CompletedFields::roleData(const CompletedField& item, int role) const {
    switch (role) {
    case Qt::UserRole + 1:
        return item.displayText;
    case Qt::UserRole + 2:
        return item.value;
    default:
        return {};
    }
}

void CompletedFields::setFields(const std::vector<ReviewField>& fields) {
    updateItems(
        fields,
        [](CompletedField& row, const ReviewField& field) {
            // Collects the roles that changed in this row; it stays empty when title and value are
            // the same as before.
            QVector<int> roles;
            if (row.displayText != field.title) {
                row.displayText = field.title;
                roles << Qt::UserRole + 1;
            }
            const QString value = fieldValueText(field);
            if (row.value != value) {
                row.value = value;
                roles << Qt::UserRole + 2;
            }
            // Rows that don't exist yet are built by makeRow, passed last, from their field.
            return roles;
        },
        makeRow);
}

} // namespace qov

#include "moc_CompletedFields.cpp"
