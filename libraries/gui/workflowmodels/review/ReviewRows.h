#pragma once

// The rows shared by the review sessions list and the trash list: one ReviewSession per
// session of the exam, matched by position.

#include "gui/listmodel/Vector.h"
#include "gui/workflowmodels/review/ReviewSession.h"

namespace qov {

class ReviewRows : public model::Vector<ReviewSession, int> {
public:
    using Vector::Vector;

    QHash<int, QByteArray> roleNames() const override { return ReviewSession::roleNames(); }

protected:
    QVariant roleData(const ReviewSession& item, int role) const override {
        return item.value(role);
    }

    /// Updates the paired rows in place, then appends the new sessions' rows (built before
    /// the insertion begins) or removes the surplus rows; no exam resets to empty.
    void applyExam(const ExamPtr& exam, ReviewMode mode);
};

} // namespace qov
