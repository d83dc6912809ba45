#pragma once

// The images of a completed exam, one row per capture that is not trashed, each with the
// URL under which the "completed" image provider serves it.

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace qov::upload {

struct CompletedImage {
    QUuid imageID;
    QString imageUrl;
    bool isCine = false;
};

class CompletedImages : public model::Vector<CompletedImage, int> {
    Q_OBJECT
public:
    explicit CompletedImages(const ExamPtr& exam, QObject* parent = nullptr);
    ~CompletedImages() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Shows another exam; nothing happens when its id is the one shown.
    void setExam(const ExamPtr& exam);
    QUuid examID() const { return examID_; }

protected:
    QVariant roleData(const CompletedImage& item, int role) const override;

private:
    QUuid examID_;
};

/// The rows of an exam: sessions in order, captures in order, trashed ones left out.
std::vector<CompletedImage> completedImages(const ExamPtr& exam);

} // namespace qov::upload
