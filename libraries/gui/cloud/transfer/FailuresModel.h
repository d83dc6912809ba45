#pragma once

// The exams of the patient directory whose cloud upload failed, re-checked hourly while
// online: an exam whose every series is found whole in the cloud is stored as uploaded and
// leaves the list.

#include "core/exam/Exam.h"
#include "core/exam/UploadType.h"
#include "core/patient/IStorage.h"
#include "core/qt/PropertyQt.h"
#include "core/thread/FunctionQueue.h"
#include "gui/cloud/link/CloudError.h"
#include "gui/cloud/link/ICloud.h"
#include "gui/listmodel/Vector.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <set>

namespace qov::cloud {

struct ExamFailed {
    ExamPtr exam;
    exam::UploadType uploadType{};
    QDateTime dateTime;
    QString reason;
    std::set<QUuid> foundSeries; ///< sessions already found in the cloud
};

enum class FailureRoles : int { dateTime = 257, patientID };

class FailuresModel : public model::Vector<ExamFailed, FailureRoles> {
    Q_OBJECT
public:
    using SeriesCallback = std::function<void(const boost::optional<Error>& error, bool exists)>;
    /// Asks whether the cloud holds the series of one session of the exam with every item
    /// of it; answers once.
    using SeriesCheck = std::function<void(const exam::Series& series, SeriesCallback callback)>;

    /// `recheckMs` is the interval of the re-check, which the application keeps.
    FailuresModel(const PropertyQt<QString>& patientDir, const PropertyQt<bool>& online,
                  const std::shared_ptr<FunctionQueue>& queue, SeriesCheck seriesCheck,
                  patient::IStorage* storage, QObject* parent = nullptr, int recheckMs = 3600000);
    ~FailuresModel() override;

    QHash<int, QByteArray> roleNames() const override;

    /// Records a session found in the cloud.
    void seriesExists(const QUuid& examID, const QUuid& seriesID);
    bool timerRunning() const noexcept { return timerId_ != 0; }

Q_SIGNALS:
    void examUploaded(qov::ExamPtr examPtr, qov::exam::UploadType uploadType,
                      QDateTime uploadDateTime);

public Q_SLOTS:
    void uploadFailed(qov::ExamPtr examPtr, qov::exam::UploadType uploadType, QDateTime dateTime,
                      QString reason);

private Q_SLOTS:
    void onPatientDirChanged(QString patientDir);
    void setOnline(bool online);

protected:
    QVariant roleData(const ExamFailed& item, FailureRoles role) const override;
    void timerEvent(QTimerEvent* event) override;

private:
    void onLoaded(const patient::MaybeError& error, const std::vector<patient::ExamEntry>& entries);
    int rowOf(const QUuid& examID) const;
    void applyTimerRule();

    std::shared_ptr<FunctionQueue> queue_;
    SeriesCheck seriesCheck_;
    patient::IStorage* store_;
    bool online_ = false;
    int timerId_ = 0;
    int recheckMs_;
    /// Bumped by every patient directory change; loads of an older one are dropped.
    unsigned generation_ = 0;
};

/// The series check over the cloud client, which must outlive the model: a series counts
/// as there when the cloud misses none of its items.
FailuresModel::SeriesCheck cloudSeriesCheck(ICloud& cloud);

/// Registers the types of the failed-uploads list's signals and slots; once.
void registerFailuresTypes();

} // namespace qov::cloud
