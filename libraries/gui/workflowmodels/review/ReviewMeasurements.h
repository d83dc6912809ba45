#pragma once

// The measurements of a reviewed session as result rows: in review mode the untagged ones
// the user kept, in trash mode every trashed one.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/measure/results/ResultItem.h"
#include "gui/workflowmodels/review/ReviewMode.h"

#include <vector>

namespace qov {

/// The rows of the measurements `mode` lists. A value of an output type without a display
/// name is shown under an empty label (logged).
std::vector<measure::ResultItem> reviewMeasurementRows(const exam::Session& session,
                                                       ReviewMode mode);

class ReviewMeasurements : public model::Vector<measure::ResultItem, measure::ResultsRoles> {
    Q_OBJECT

public:
    ReviewMeasurements(const exam::Session& session, ReviewMode mode, QObject* parent = nullptr);
    ~ReviewMeasurements() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Merges the rows by measurement id.
    void update(const exam::Session& session, ReviewMode mode);

protected:
    QVariant roleData(const measure::ResultItem& item, measure::ResultsRoles role) const override;
};

} // namespace qov
