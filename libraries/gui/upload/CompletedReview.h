#pragma once

// The review pages of an open completed exam: demographics, indications, the sessions and
// impressions, with the chooser of the session whose forms are shown.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflowmodels/endofexam/UniqueSessions.h"

#include <QString>
#include <QUuid>
#include <QVariant>

namespace qov {
class CompletedSections;
class ReviewModel;
} // namespace qov

namespace qov::upload {

struct ReviewSection {
    QObject* subModel = nullptr;
    QString qmlFile;
};

enum class ReviewRoles : int { qmlFile = 257, subModel };

class CompletedReview : public model::Vector<ReviewSection, ReviewRoles> {
    Q_OBJECT
    Q_PROPERTY(QUuid examID READ examID NOTIFY examIDChanged)
    Q_PROPERTY(bool examOpen READ examOpen NOTIFY examOpenChanged)
    Q_PROPERTY(QVariant uniqueSessions READ uniqueSessions CONSTANT)
public:
    /// The chooser looks workflows up in the workflow list and names in the catalogue.
    explicit CompletedReview(QObject* parent = nullptr);
    /// The chooser uses these look-ups instead.
    CompletedReview(workflow::UniqueSessions::FindWorkflow findWorkflow,
                    workflow::UniqueSessions::NameOf applicationName,
                    workflow::UniqueSessions::NameOf probeModelName, QObject* parent = nullptr);
    ~CompletedReview() override;

    QHash<int, QByteArray> roleNames() const override;

    QUuid examID() const { return exam_ ? exam_->id : QUuid(); }
    bool examOpen() const { return exam_ != nullptr; }
    QVariant uniqueSessions() const;
    workflow::UniqueSessions* sessionChooser() const { return chooser_; }
    CompletedSections* sections(int category) const { return sections_[category]; }
    ReviewModel* reviewModel() const { return review_; }

    /// Opens the exam for review; an empty pointer closes it.
    void setExam(const ExamPtr& exam);
    Q_INVOKABLE void closeExam();
    Q_INVOKABLE void playCapture(QUuid captureID);

Q_SIGNALS:
    void captureReplay(qov::ExamPtr exam, QUuid captureID);
    void examIDChanged(QUuid examID);
    void examOpenChanged(bool examOpen);

protected:
    QVariant roleData(const ReviewSection& item, ReviewRoles role) const override;

private:
    CompletedReview(workflow::UniqueSessions* chooser, QObject* parent);

    CompletedSections* sections_[3];
    ReviewModel* review_;
    workflow::UniqueSessions* chooser_;
    ExamPtr exam_;
};

} // namespace qov::upload
