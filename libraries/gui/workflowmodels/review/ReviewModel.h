#pragma once

// The sessions of a reviewed exam, each row with its content models, and the trash list
// that follows the same exam.

#include "gui/workflowmodels/review/ReviewRows.h"

#include <QString>
#include <QVariant>

namespace qov {

namespace model {
class Trash;
} // namespace model

class ReviewModel : public ReviewRows {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QVariant trashModel READ trashModel CONSTANT)

public:
    explicit ReviewModel(QObject* parent = nullptr);
    ~ReviewModel() override;

    QString title() const { return title_; }
    QVariant trashModel() const;
    model::Trash* trash() const { return trash_; }

    /// Rows follow the exam's sessions by position; no exam empties the list. The trash list
    /// gets the same exam.
    void setExam(const ExamPtr& exam);

private:
    QString title_;
    model::Trash* trash_;
};

} // namespace qov
