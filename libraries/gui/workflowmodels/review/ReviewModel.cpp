/*
 * Drives two lists from one exam: setExam fills this model's own rows in review mode, then hands
 * the same exam to the trash list, its QObject child.
 */
#include "gui/workflowmodels/review/ReviewModel.h"

#include "gui/workflowmodels/review/Trash.h"

namespace qov {

ReviewModel::ReviewModel(QObject* parent)
    : ReviewRows(parent), title_(tr("Captures")), trash_(new model::Trash(this)) {}

ReviewModel::~ReviewModel() = default;

QVariant ReviewModel::trashModel() const {
    return QVariant::fromValue(trash_);
}

void ReviewModel::setExam(const ExamPtr& exam) {
    applyExam(exam, ReviewMode::review);
    trash_->setExam(exam);
}

} // namespace qov

#include "moc_ReviewModel.cpp"
