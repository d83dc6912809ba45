#pragma once

// The averaged equation values of a reviewed session, as the report's outputs list.

#include "gui/workflowmodels/review/ReviewEntries.h"

namespace qov {

class ReviewAverages : public ReviewEntries<report::OutputEntry> {
    Q_OBJECT

public:
    /// A session whose list cannot be built gives an empty list (logged).
    ReviewAverages(const exam::Session& session, QObject* parent = nullptr);
    ~ReviewAverages() override;

    /// Merges by label; a list that cannot be built leaves the rows as they are.
    void update(const exam::Session& session);
};

} // namespace qov
