/*
 * Builds the completed exam's review as a fixed list of four rows: two section models, the review
 * model and a third section model. The section models get no exam from here. setExam passes it to
 * the review model and to the chooser, and the chooser's signals then clear the sections or load a
 * session into them. Closing takes the same path with an empty pointer.
 */
#include "gui/upload/CompletedReview.h"

#include "gui/upload/CompletedSections.h"
#include "gui/workflowmodels/review/ReviewModel.h"

namespace qov::upload {

CompletedReview::CompletedReview(QObject* parent)
    : CompletedReview(new workflow::UniqueSessions(), parent) {}

CompletedReview::CompletedReview(workflow::UniqueSessions::FindWorkflow findWorkflow,
                                 workflow::UniqueSessions::NameOf applicationName,
                                 workflow::UniqueSessions::NameOf probeModelName, QObject* parent)
    : CompletedReview(new workflow::UniqueSessions(std::move(findWorkflow),
                                                   std::move(applicationName),
                                                   std::move(probeModelName)),
                      parent) {}

// Both public constructors end here with a freshly allocated chooser. It has no parent yet, so the
// setParent call below is what ties its lifetime to this object.
CompletedReview::CompletedReview(workflow::UniqueSessions* chooser, QObject* parent)
    : Vector(parent), sections_{new CompletedSections(0, this), new CompletedSections(1, this),
                                new CompletedSections(2, this)},
      review_(new ReviewModel(this)), chooser_(chooser) {
    qRegisterMetaType<workflow::UniqueSessions*>();
    chooser_->setParent(this);
    // Row numbers are not category numbers: the review sits at row 2, and category 2 is row 3.
    items = {{sections_[0], "fields"},
             {sections_[1], "fields"},
             {review_, "review"},
             {sections_[2], "fields"}};
    for (CompletedSections* sections : sections_) {
        connect(chooser_, &workflow::UniqueSessions::clearExam, sections,
                &CompletedSections::clear);
        connect(chooser_, &workflow::UniqueSessions::sessionChosen, sections,
                &CompletedSections::loadSession);
    }
}

CompletedReview::~CompletedReview() = default;

QHash<int, QByteArray> CompletedReview::roleNames() const {
    return {{static_cast<int>(ReviewRoles::qmlFile), "qmlFile"},
            {static_cast<int>(ReviewRoles::subModel), "subModel"}};
}

QVariant CompletedReview::roleData(const ReviewSection& item, ReviewRoles role) const {
    switch (role) {
    case ReviewRoles::qmlFile:
        return item.qmlFile;
    case ReviewRoles::subModel:
        return QVariant::fromValue(item.subModel);
    }
    return {};
}

QVariant CompletedReview::uniqueSessions() const {
    return QVariant::fromValue(chooser_);
}

// The pointer is stored before the signals because examID() and examOpen() read it. With an empty
// pointer they report a null id and false.
void CompletedReview::setExam(const ExamPtr& exam) {
    exam_ = exam;
    emit examIDChanged(examID());
    emit examOpenChanged(examOpen());
    review_->setExam(exam_);
    chooser_->setExam(exam_);
}

void CompletedReview::closeExam() {
    setExam(nullptr);
}

void CompletedReview::playCapture(QUuid captureID) {
    // Without an open exam the request is dropped and nothing is emitted.
    if (exam_) {
        emit captureReplay(exam_, captureID);
    }
}

} // namespace qov::upload

#include "moc_CompletedReview.cpp"
