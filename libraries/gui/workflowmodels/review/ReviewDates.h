#pragma once

// The obstetric dating of a reviewed session, as the report's dating list.

#include "gui/workflowmodels/review/ReviewEntries.h"

namespace qov {

class ReviewDates : public ReviewEntries<report::DateEntry> {
    Q_OBJECT

public:
    /// A session whose list cannot be built gives an empty list (logged).
    ReviewDates(const exam::Session& session, const exam::FieldInfo& patient,
                QObject* parent = nullptr);
    ~ReviewDates() override;

    /// Merges by title; a list that cannot be built leaves the rows as they are.
    void update(const exam::Session& session, const exam::FieldInfo& patient);
};

} // namespace qov
