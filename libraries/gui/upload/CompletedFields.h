#pragma once

// The lines of one report section of a completed exam: a label and a value text each.

#include "gui/listmodel/Vector.h"
#include "gui/report/ReviewField.h"

#include <QString>

#include <vector>

namespace qov {

struct CompletedField {
    QString displayText;
    QString value;
};

/// The value text of a report field: the chosen options joined with ", " for a choice, the
/// text for a text line, empty for anything else.
QString fieldValueText(const ReviewField& field);

class CompletedFields : public model::Vector<CompletedField, int> {
    Q_OBJECT
public:
    explicit CompletedFields(const std::vector<ReviewField>& fields, QObject* parent = nullptr);
    ~CompletedFields() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Updates the rows in place; rows are only appended or removed at the end.
    void setFields(const std::vector<ReviewField>& fields);

protected:
    QVariant roleData(const CompletedField& item, int role) const override;
};

} // namespace qov
