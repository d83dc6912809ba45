/*
 * Keeps one list row per failed upload and drops the row once all sessions of its exam are found
 * in the cloud. Rows come from the store after a change of patient directory and from
 * uploadFailed() at run time. While the model is online and has rows, a timer asks seriesCheck_
 * about the series of the listed exams, and positive answers reach seriesExists(). When the last
 * session is found, that method updates the store, removes the row and emits examUploaded. Methods
 * that add rows or change online_ call applyTimerRule() afterwards.
 */
#include "gui/cloud/transfer/FailuresModel.h"

#include "core/enums/Names.h"
#include "core/enums/types/ExamEnums.h"
#include "core/exam/ExamMetaTypes.h"
#include "core/exam/ExamStart.h"
#include "core/log/Log.h"
#include "core/thread/WeakFunctionPost.h"
#include "gui/patient/SplitExam.h"

#include <QTimerEvent>

#include <algorithm>
#include <string>

namespace qov::cloud {

namespace {

std::string braced(const QUuid& id) {
    return id.toByteArray().toStdString();
}

} // namespace

void registerFailuresTypes() {
    static const bool registered = [] {
        // Qt looks up the argument types of queued signals by name, so these strings must match
        // the qualified spelling used in the signal and slot declarations.
        qRegisterMetaType<ExamPtr>("qov::ExamPtr");
        qRegisterMetaType<exam::UploadType>("qov::exam::UploadType");
        return true;
    }();
    (void)registered;
}

FailuresModel::FailuresModel(const PropertyQt<QString>& patientDir, const PropertyQt<bool>& online,
                             const std::shared_ptr<FunctionQueue>& queue, SeriesCheck seriesCheck,
                             patient::IStorage* storage, QObject* parent, int recheckMs)
    : Vector(parent), queue_(queue), seriesCheck_(std::move(seriesCheck)), store_(storage),
      online_(online.get()), recheckMs_(recheckMs) {
    registerFailuresTypes();
    patientDir.connectByName(this, "onPatientDirChanged", {"QString"});
    online.connectByName(this, "setOnline", {"bool"});
    // Loads the current directory, since the connection above only reports later changes. The
    // members used by the load and by the timer rule are already set in the initialiser list.
    onPatientDirChanged(patientDir.get());
}

FailuresModel::~FailuresModel() = default;

QHash<int, QByteArray> FailuresModel::roleNames() const {
    return {{static_cast<int>(FailureRoles::dateTime), "dateTime"},
            {static_cast<int>(FailureRoles::patientID), "patientID"}};
}

QVariant FailuresModel::roleData(const ExamFailed& item, FailureRoles role) const {
    switch (role) {
    case FailureRoles::dateTime: {
        const QDateTime start = item.exam ? exam::examStart(*item.exam) : QDateTime();
        // An invalid start gives an empty QVariant, so a view gets no value instead of an invalid
        // date.
        return start.isValid() ? QVariant(start) : QVariant();
    }
    case FailureRoles::patientID:
        return item.exam ? item.exam->patient.text(enums::toString(exam::KnownFields::patientId))
                         : QString();
    }
    return {};
}

int FailuresModel::rowOf(const QUuid& examID) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const ExamFailed& item) {
        // Rows may have a null exam; they are passed over here and so are not found by id.
        return item.exam && item.exam->id == examID;
    });
    return found == items.end() ? -1 : static_cast<int>(found - items.begin());
}

void FailuresModel::applyTimerRule() {
    // The timer runs exactly when the model is online and has rows; timerId_ 0 means there is
    // none. A timer already running is left alone, so a new failure does not put off the next
    // check. Going offline stops it, and coming back online starts a full interval.
    if (!online_ || items.empty()) {
        if (timerId_ != 0) {
            killTimer(timerId_);
            timerId_ = 0;
        }
    } else if (timerId_ == 0) {
        timerId_ = startTimer(recheckMs_, Qt::VeryCoarseTimer);
    }
}

void FailuresModel::onPatientDirChanged(QString patientDir) {
    // Makes loads still under way stale. If directory A was requested as generation 1 and B as 2,
    // A's late answer compares 1 with 2 and is dropped, so its exams do not appear under B.
    ++generation_;
    setItems({});
    applyTimerRule();
    if (patientDir.isEmpty()) {
        return;
    }
    const unsigned generation = generation_;
    auto done = [generation](FailuresModel* self, const patient::MaybeError& error,
                             const std::vector<patient::ExamEntry>& entries) {
        if (generation == self->generation_) {
            self->onLoaded(error, entries);
        }
    };
    store_->loadExams({4}, WeakFunctionPost<FailuresModel, decltype(done)>(queue_, this, done));
}

void FailuresModel::onLoaded(const patient::MaybeError& error,
                             const std::vector<patient::ExamEntry>& entries) {
    if (error) {
        QOV_LOG(fatal) << "Unable to load uploaded exams: " << error->toStdString();
        return;
    }
    std::vector<ExamFailed> rows;
    for (const patient::ExamEntry& entry : entries) {
        // An entry with an error is only logged here; it still becomes a row if its status carries
        // a reason.
        if (entry.error) {
            QOV_LOG(fatal) << "Failed to load exam " << entry.error->toStdString();
        }
        if (entry.status && entry.status->reason) {
            rows.push_back({entry.exam,
                            exam::UploadType{},
                            entry.status->dateTime,
                            *entry.status->reason,
                            {}});
        }
    }
    setItems(std::move(rows));
    applyTimerRule();
}

void FailuresModel::setOnline(bool online) {
    if (online != online_) {
        online_ = online;
        applyTimerRule();
    }
}

void FailuresModel::uploadFailed(ExamPtr examPtr, exam::UploadType uploadType, QDateTime dateTime,
                                 QString reason) {
    // Starts with an empty foundSeries, so after a repeated failure the sessions found earlier
    // must be found again. A null exam matches no row and is appended.
    ExamFailed fresh{examPtr, uploadType, std::move(dateTime), std::move(reason), {}};
    const int row = examPtr ? rowOf(examPtr->id) : -1;
    if (row < 0) {
        appendItem(std::move(fresh));
    } else {
        replaceItem(
            row, std::move(fresh),
            {static_cast<int>(FailureRoles::patientID), static_cast<int>(FailureRoles::dateTime)});
    }
    applyTimerRule();
}

void FailuresModel::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_) {
        Vector::timerEvent(event);
        return;
    }
    // Copies: the check may answer at once and change the rows.
    std::vector<ExamPtr> exams;
    for (const ExamFailed& item : items) {
        exams.push_back(item.exam);
    }
    for (const ExamPtr& exam : exams) {
        if (!exam) {
            continue;
        }
        // An exam without sessions has no series to ask about.
        std::vector<exam::Series> series;
        // The catch skips just this exam for this tick, so one that cannot be split does not keep
        // the others from being checked.
        try {
            series = exam::splitExam(*exam);
        } catch (const std::exception&) {
            continue;
        }
        for (const exam::Series& one : series) {
            // Captures ids, not the row or its index, because rows may move or vanish before the
            // answer comes. seriesExists() looks the row up again.
            auto answer = [examID = exam->id, seriesID = one.sessionId](
                              FailuresModel* self, const boost::optional<Error>& error,
                              bool exists) {
                if (error) {
                    QOV_LOG(error) << "Unable to check for existence of series " << braced(seriesID)
                                   << " from exam " << braced(examID) << ": "
                                   << errorString(*error).toStdString();
                } else if (exists) {
                    self->seriesExists(examID, seriesID);
                }
            };
            seriesCheck_(one,
                         WeakFunctionPost<FailuresModel, decltype(answer)>(queue_, this, answer));
        }
    }
    // seriesExists() removes rows without touching the timer, so a list that has become empty
    // stops it here.
    applyTimerRule();
}

void FailuresModel::seriesExists(const QUuid& examID, const QUuid& seriesID) {
    const int row = rowOf(examID);
    if (row < 0) {
        return;
    }
    ExamFailed& item = items[static_cast<std::size_t>(row)];
    // The set lasts across ticks. For sessions A and B, finding A gives {A} and the row stays;
    // finding B, perhaps an hour later, completes it. A repeated answer for A changes nothing.
    item.foundSeries.insert(seriesID);
    const bool all =
        std::all_of(item.exam->sessions.begin(), item.exam->sessions.end(),
                    [&](const exam::Session& s) { return item.foundSeries.count(s.id) != 0; });
    if (!all) {
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    // The callback uses only the copied id, so it does not depend on the row, which is removed
    // right below.
    store_->setExamStatus(examID, 3, now, boost::none, [examID](const patient::MaybeError& error) {
        if (error) {
            QOV_LOG(error) << "Failed to update the status of exam " << braced(examID) << ": "
                           << error->toStdString();
        }
    });
    // A copy, because item refers into items and removeItems() would leave it dangling before the
    // signal is emitted.
    const ExamFailed removed = item;
    removeItems(row, row);
    emit examUploaded(removed.exam, removed.uploadType, now);
}

FailuresModel::SeriesCheck cloudSeriesCheck(ICloud& cloud) {
    return [&cloud](const exam::Series& series, FailuresModel::SeriesCallback callback) {
        // The cloud makes a series before its items arrive, and the purge deletes an exam
        // stored as uploaded: only a series with no item missing counts as there.
        cloud.checkUpload(series,
                          [callback = std::move(callback)](const boost::optional<Error>& error,
                                                           const std::vector<S3Info>& missing) {
                              // Not found is an ordinary "not there yet" and is passed on without
                              // an error, which keeps it out of the model's log. Other errors are
                              // handed through. Without an error the list decides: two missing
                              // items give false, an empty list gives true.
                              if (error && error->type == ErrorType::notFound) {
                                  callback(boost::none, false);
                              } else if (error) {
                                  callback(error, false);
                              } else {
                                  callback(boost::none, missing.empty());
                              }
                          });
    };
}

} // namespace qov::cloud

#include "moc_FailuresModel.cpp"
