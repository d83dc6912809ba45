#pragma once

// The captures of a reviewed session, kept or trashed, with the address under which the
// user interface fetches each picture: "<exam id>/<session id>/<capture id>".

#include "core/exam/Exam.h"
#include "gui/listmodel/Vector.h"
#include "gui/workflowmodels/review/ReviewMode.h"

#include <QString>
#include <QUuid>

#include <vector>

namespace qov {

struct ReviewImage {
    QUuid imageID;
    QString imageUrl;
    bool isCine = false;
};

/// The captures of `session` that `mode` lists, in stored order.
std::vector<const exam::Capture*> listedCaptures(const exam::Session& session, ReviewMode mode);
/// "<exam id>/<session id>/", ids in braces.
QString sessionAddress(const exam::Exam& exam, const exam::Session& session);

class ReviewImages : public model::Vector<ReviewImage, int> {
    Q_OBJECT

public:
    enum Roles { imageIDRole = 257, imageUrlRole, isCineRole };

    ReviewImages(const exam::Exam& exam, const exam::Session& session, ReviewMode mode,
                 QObject* parent = nullptr);
    ~ReviewImages() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Merges by capture id for the same session; another session resets the list.
    void update(const exam::Exam& exam, const exam::Session& session, ReviewMode mode);

protected:
    QVariant roleData(const ReviewImage& item, int role) const override;

private:
    QUuid sessionID_;
};

} // namespace qov
