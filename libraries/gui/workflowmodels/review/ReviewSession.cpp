/*
 * Builds one session's row and refreshes it when the exam changes. The constructor resolves the
 * display names and creates the content models that the mode calls for; update first compares the
 * new data with what the row holds, then refreshes names and models and collects the roles whose
 * values changed. The row owns its content models and value hands out bare pointers to them, so a
 * model refreshed in place keeps its pointer and adds no role here. Shared pointers to the patient
 * and session keep the underlying exam data alive.
 */
#include "gui/workflowmodels/review/ReviewSession.h"

#include "core/log/Log.h"
#include "gui/report/CatalogueNames.h"
#include "gui/workflowmodels/review/ReviewAverages.h"
#include "gui/workflowmodels/review/ReviewCalculations.h"
#include "gui/workflowmodels/review/ReviewDates.h"
#include "gui/workflowmodels/review/ReviewImages.h"
#include "gui/workflowmodels/review/ReviewMeasurements.h"
#include "gui/workflowmodels/review/ReviewReportImages.h"

#include <exception>
#include <set>

namespace qov {

namespace detail {

// Deletion waits for the event loop, so a pointer handed out through value stays usable until
// control returns there.
void DeleteLater::operator()(QObject* object) const {
    object->deleteLater();
}

} // namespace detail

namespace {

/// The catalogue's name, else the raw value; each unknown value is logged once.
template <class Lookup>
QString displayName(Lookup&& lookup, const exam::Session& session, const QString& raw) {
    try {
        return lookup(session);
    } catch (const std::exception& e) {
        // The set lives as long as the program, so rebuilding rows does not log the same value
        // again.
        static std::set<QString> logged;
        if (logged.insert(raw).second) {
            QOV_LOG(warn) << e.what() << "; showing it as it is";
        }
        return raw;
    }
}

QString applicationOf(const exam::Session& session) {
    return displayName(report::applicationName, session, session.application);
}

QString probeOf(const exam::Session& session) {
    return displayName(report::probeModelName, session, session.probeModel);
}

// The variant carries a non-owning pointer, which is null when the mode leaves the model out.
template <class T>
QVariant pointerValue(const std::unique_ptr<T, detail::DeleteLater>& model) {
    return QVariant::fromValue(model.get());
}

/// Updates an existing model in review mode or creates it (adding its role); in trash mode
/// releases it (adding its role).
template <class T, class Make, class Update>
void keepOrDrop(std::unique_ptr<T, detail::DeleteLater>& model, ReviewMode mode, int role,
                QVector<int>& roles, Make&& make, Update&& update) {
    // An existing model signals its own changes through update, so a role is added just when the
    // pointer itself changes. In trash mode with no model there is nothing to do.
    if (mode == ReviewMode::review) {
        if (model) {
            update(*model);
        } else {
            model.reset(make());
            roles << role;
        }
    } else if (model) {
        model.reset();
        roles << role;
    }
}

// The pointer test is a shortcut; otherwise values are compared, so an exam that was copied or
// loaded again with equal contents still counts as the same. Two null pointers are equal, and one
// null pointer differs from a set one.
bool samePatient(const ReviewSession::PatientPtr& a, const ReviewSession::PatientPtr& b) {
    return a == b || (a && b && *a == *b);
}

bool sameSession(const ReviewSession::SessionPtr& a, const ReviewSession::SessionPtr& b) {
    return a == b || (a && b && *a == *b);
}

} // namespace

// Members are initialised in the order they are declared, and session_ comes last, so the names
// and start time are read before the session pointer is moved away. Neither patient nor session
// may be null in review mode, as both are dereferenced.
ReviewSession::ReviewSession(const exam::Exam& exam, PatientPtr patient, SessionPtr session,
                             ReviewMode mode)
    : application_(applicationOf(*session)), dateTime_(session->start), probe_(probeOf(*session)),
      examID_(exam.id), patient_(std::move(patient)), session_(std::move(session)) {
    const exam::Session& s = *session_;
    if (mode == ReviewMode::review) {
        reportImages_.reset(new ReviewReportImages(exam, s));
        dating_.reset(new ReviewDates(s, *patient_));
    }
    measurements_.reset(new ReviewMeasurements(s, mode));
    if (mode == ReviewMode::review) {
        averages_.reset(new ReviewAverages(s));
        calculations_.reset(new ReviewCalculations(s));
    }
    images_.reset(new ReviewImages(exam, s, mode));
}

// The moves and the destructor are defaulted here because the deleter takes a QObject pointer, and
// converting to it needs the full content model types, which the header only declares.
ReviewSession::ReviewSession(ReviewSession&&) noexcept = default;
ReviewSession& ReviewSession::operator=(ReviewSession&&) noexcept = default;
ReviewSession::~ReviewSession() = default;

QVector<int> ReviewSession::update(const exam::Exam& exam, PatientPtr patient, SessionPtr session,
                                   ReviewMode mode) {
    // This has to be worked out before the members below are overwritten. The exam id counts as
    // well, since report image addresses contain it.
    const bool unchanged =
        exam.id == examID_ && samePatient(patient, patient_) && sameSession(session, session_);
    // The pointers are replaced even when nothing changed, so that the row lets go of the previous
    // exam object.
    examID_ = exam.id;
    patient_ = std::move(patient);
    session_ = std::move(session);
    if (unchanged) {
        return {};
    }
    const exam::Session& s = *session_;
    QVector<int> roles;
    if (QString name = applicationOf(s); name != application_) {
        application_ = std::move(name);
        roles << applicationRole;
    }
    if (s.start != dateTime_) {
        dateTime_ = s.start;
        roles << dateTimeRole;
    }
    if (QString name = probeOf(s); name != probe_) {
        probe_ = std::move(name);
        roles << probeRole;
    }
    keepOrDrop(
        reportImages_, mode, reportImagesRole, roles,
        [&] { return new ReviewReportImages(exam, s); },
        [&](ReviewReportImages& m) { m.update(exam, s); });
    keepOrDrop(
        dating_, mode, datingRole, roles, [&] { return new ReviewDates(s, *patient_); },
        [&](ReviewDates& m) { m.update(s, *patient_); });
    // Measurements and images exist in both modes, so they are updated without a null check and
    // add no role; the mode is passed on to choose what they list.
    measurements_->update(s, mode);
    keepOrDrop(
        averages_, mode, averagesRole, roles, [&] { return new ReviewAverages(s); },
        [&](ReviewAverages& m) { m.update(s); });
    keepOrDrop(
        calculations_, mode, calculationsRole, roles, [&] { return new ReviewCalculations(s); },
        [&](ReviewCalculations& m) { m.update(s); });
    images_->update(exam, s, mode);
    return roles;
}

QVariant ReviewSession::value(int role) const {
    switch (role) {
    case applicationRole:
        return application_;
    case dateTimeRole:
        return dateTime_;
    case probeRole:
        return probe_;
    case reportImagesRole:
        return pointerValue(reportImages_);
    case datingRole:
        return pointerValue(dating_);
    case measurementsRole:
        return pointerValue(measurements_);
    case averagesRole:
        return pointerValue(averages_);
    case calculationsRole:
        return pointerValue(calculations_);
    case imagesRole:
        return pointerValue(images_);
    default:
        return {};
    }
}

QHash<int, QByteArray> ReviewSession::roleNames() {
    return {{applicationRole, "application"},
            {dateTimeRole, "dateTime"},
            {probeRole, "probe"},
            {reportImagesRole, "reportImages"},
            {datingRole, "dating"},
            {measurementsRole, "measurements"},
            {averagesRole, "averages"},
            {calculationsRole, "calculations"},
            {imagesRole, "images"}};
}

} // namespace qov
