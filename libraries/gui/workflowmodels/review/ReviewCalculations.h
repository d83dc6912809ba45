#pragma once

// The averaged measurements of a reviewed session with the gestational age each gives, as
// the report's calculations list.

#include "gui/workflowmodels/review/ReviewEntries.h"

namespace qov {

class ReviewCalculations : public ReviewEntries<report::CalculationEntry> {
    Q_OBJECT
    Q_PROPERTY(bool hasGA READ hasGA NOTIFY hasGAChanged)

public:
    /// A session whose list cannot be built gives an empty list (logged).
    ReviewCalculations(const exam::Session& session, QObject* parent = nullptr);
    ~ReviewCalculations() override;

    /// Whether a row has a gestational age.
    bool hasGA() const { return hasGA_; }

    /// Merges by label; a list that cannot be built leaves the rows as they are.
    void update(const exam::Session& session);

signals:
    void hasGAChanged(bool hasGA);

private:
    bool hasGA_ = false;
};

} // namespace qov
