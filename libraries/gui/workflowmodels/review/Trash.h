#pragma once

// The trash of a reviewed exam: one row per session showing what the user trashed, and the
// number of trashed captures.

#include "gui/workflowmodels/review/ReviewRows.h"

namespace qov::model {

class Trash : public ReviewRows {
    Q_OBJECT
    Q_PROPERTY(int captureCount READ captureCount NOTIFY captureCountChanged)

public:
    explicit Trash(QObject* parent = nullptr);
    ~Trash() override;

    int captureCount() const { return captureCount_; }

    /// Rows follow the exam's sessions by position; no exam empties the list.
    void setExam(const ExamPtr& exam);

signals:
    void captureCountChanged(int captureCount);

private:
    int captureCount_ = 0;
};

} // namespace qov::model
