/*
 * Lists either the kept or the trashed captures of one session, depending on the mode. Rows are
 * built from scratch each time and copy what they need, so the model holds no pointers into the
 * exam. An update then merges them into the present list or, when the session is a different one,
 * replaces it.
 */
#include "gui/workflowmodels/review/ReviewImages.h"

#include <algorithm>

namespace qov {

namespace {

std::vector<ReviewImage> imageRows(const exam::Exam& exam, const exam::Session& session,
                                   ReviewMode mode) {
    // The prefix is the same for all rows, so it is built once; each row adds its own capture id
    // in braces.
    const QString prefix = sessionAddress(exam, session);
    std::vector<ReviewImage> rows;
    for (const exam::Capture* capture : listedCaptures(session, mode)) {
        rows.push_back({capture->id, prefix + capture->id.toString(), capture->isCine()});
    }
    return rows;
}

} // namespace

// The returned pointers refer to elements of session.captures and hold only while that vector is
// unchanged.
std::vector<const exam::Capture*> listedCaptures(const exam::Session& session, ReviewMode mode) {
    const bool trashed = mode == ReviewMode::trash;
    std::vector<const exam::Capture*> listed;
    for (const exam::Capture& capture : session.captures) {
        const bool inTrash = std::find(session.trash.begin(), session.trash.end(), capture.id) !=
                             session.trash.end();
        // Keeps a capture when its place in the trash agrees with the mode: with captures A, B, C
        // and B in the trash, trash mode lists B and any other mode lists A and C.
        if (inTrash == trashed) {
            listed.push_back(&capture);
        }
    }
    return listed;
}

QString sessionAddress(const exam::Exam& exam, const exam::Session& session) {
    return QStringLiteral("%1/%2/").arg(exam.id.toString(), session.id.toString());
}

ReviewImages::ReviewImages(const exam::Exam& exam, const exam::Session& session, ReviewMode mode,
                           QObject* parent)
    : Vector(parent), sessionID_(session.id) {
    items = imageRows(exam, session, mode);
}

ReviewImages::~ReviewImages() = default;

QHash<int, QByteArray> ReviewImages::roleNames() const {
    return {{imageIDRole, "imageID"}, {imageUrlRole, "imageUrl"}, {isCineRole, "isCine"}};
}

void ReviewImages::update(const exam::Exam& exam, const exam::Session& session, ReviewMode mode) {
    std::vector<ReviewImage> rows = imageRows(exam, session, mode);
    // The new session id is stored before the reset, so the next update for this session merges. A
    // change of mode alone also merges, because the session stays the same.
    if (session.id != sessionID_) {
        sessionID_ = session.id;
        setItems(std::move(rows));
        return;
    }
    mergeItems(
        std::move(rows),
        [](const ReviewImage& a, const ReviewImage& b) { return a.imageID == b.imageID; },
        [](const ReviewImage& a, const ReviewImage& b) {
            // The capture id is not compared, since it is what pairs the rows. The address can
            // still differ for the same capture, because it also contains the exam id.
            QVector<int> roles;
            if (a.imageUrl != b.imageUrl) {
                roles << imageUrlRole;
            }
            if (a.isCine != b.isCine) {
                roles << isCineRole;
            }
            return roles;
        });
}

QVariant ReviewImages::roleData(const ReviewImage& item, int role) const {
    switch (role) {
    case imageIDRole:
        return item.imageID;
    case imageUrlRole:
        return item.imageUrl;
    case isCineRole:
        return item.isCine;
    default:
        return {};
    }
}

} // namespace qov

#include "moc_ReviewImages.cpp"
