#pragma once

// One session of a reviewed exam as a list row: its names and date-time, and the content
// models the review pages show for it. In trash mode the row shows what the user trashed and
// has no report images, dating, averages or calculations.

#include "core/exam/Exam.h"
#include "gui/workflowmodels/review/ReviewMode.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <QVector>

#include <memory>

namespace qov {

class ReviewReportImages;
class ReviewDates;
class ReviewMeasurements;
class ReviewAverages;
class ReviewCalculations;
class ReviewImages;

namespace detail {

/// Releases a content model with deleteLater: the user interface may still hold it.
struct DeleteLater {
    void operator()(QObject* object) const;
};

} // namespace detail

class ReviewSession {
public:
    enum Roles {
        applicationRole = 257,
        dateTimeRole,
        probeRole,
        reportImagesRole,
        datingRole,
        measurementsRole,
        averagesRole,
        calculationsRole,
        imagesRole,
    };

    using PatientPtr = std::shared_ptr<const exam::FieldInfo>;
    using SessionPtr = std::shared_ptr<const exam::Session>;

    /// Never throws for names the catalogue lacks: the raw id or code is shown (logged once
    /// per value).
    ReviewSession(const exam::Exam& exam, PatientPtr patient, SessionPtr session, ReviewMode mode);
    ReviewSession(ReviewSession&&) noexcept;
    ReviewSession& operator=(ReviewSession&&) noexcept;
    ~ReviewSession();

    /// The roles whose values changed, in the order they were handled; none, with the
    /// content models untouched, for the same exam id, patient values and session.
    QVector<int> update(const exam::Exam& exam, PatientPtr patient, SessionPtr session,
                        ReviewMode mode);

    QVariant value(int role) const;
    static QHash<int, QByteArray> roleNames();

private:
    template <class T>
    using Owned = std::unique_ptr<T, detail::DeleteLater>;

    QString application_;
    QDateTime dateTime_;
    QString probe_;
    Owned<ReviewReportImages> reportImages_;
    Owned<ReviewDates> dating_;
    Owned<ReviewMeasurements> measurements_;
    Owned<ReviewAverages> averages_;
    Owned<ReviewCalculations> calculations_;
    Owned<ReviewImages> images_;
    QUuid examID_;
    PatientPtr patient_;
    SessionPtr session_;
};

} // namespace qov
