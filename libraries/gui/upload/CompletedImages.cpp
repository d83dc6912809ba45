/*
 * Lists the captures of one exam, session by session, as rows with an id, an image URL and a cine
 * flag. The rows are built in one go from the exam, and rebuilt when an exam with another id is
 * set.
 */
#include "gui/upload/CompletedImages.h"

#include "gui/upload/RangeBetweenIds.h"

namespace qov::upload {

std::vector<CompletedImage> completedImages(const ExamPtr& exam) {
    std::vector<CompletedImage> rows;
    if (!exam) {
        return rows;
    }
    const QString examText = exam->id.toString();
    for (const exam::Session& session : exam->sessions) {
        // The URL path is exam id, session id, capture id, each in QUuid's braced form. The part
        // shared by a session's captures is built once.
        const QString prefix =
            QStringLiteral("image://completed/%1/%2/").arg(examText, session.id.toString());
        for (const exam::Capture& capture :
             exam::rangeBetweenIds(session.trash, false, session.captures)) {
            rows.push_back({capture.id, prefix + capture.id.toString(), capture.isCine()});
        }
    }
    return rows;
}

CompletedImages::CompletedImages(const ExamPtr& exam, QObject* parent)
    : Vector(parent), examID_(exam ? exam->id : QUuid()) {
    items = completedImages(exam);
}

CompletedImages::~CompletedImages() = default;

QHash<int, QByteArray> CompletedImages::roleNames() const {
    return {{Qt::UserRole + 1, "imageID"},
            {Qt::UserRole + 2, "imageUrl"},
            {Qt::UserRole + 3, "isCine"}};
}

QVariant CompletedImages::roleData(const CompletedImage& item, int role) const {
    switch (role) {
    case Qt::UserRole + 1:
        return item.imageID;
    case Qt::UserRole + 2:
        return item.imageUrl;
    case Qt::UserRole + 3:
        return item.isCine;
    default:
        return {};
    }
}

void CompletedImages::setExam(const ExamPtr& exam) {
    const QUuid id = exam ? exam->id : QUuid();
    // Setting an exam with the same id leaves the rows as they are. A missing exam counts as the
    // null id, so clearing an already empty model does nothing.
    if (id == examID_) {
        return;
    }
    examID_ = id;
    setItems(completedImages(exam));
}

} // namespace qov::upload

#include "moc_CompletedImages.cpp"
