#pragma once

// The persistent store of exams, captured images and raw data. It lives outside this
// library; models hold a pointer to it and never own it. Every operation answers exactly
// once, on any thread, with an error text first (empty on success).

#include "core/exam/Exam.h"

#include <boost/optional/optional.hpp>

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qov {
struct ProbeRef;
}

namespace qov::patient {

using MaybeError = boost::optional<QString>;

/// One exam as the store loaded it back.
struct ExamEntry {
    ExamPtr exam;
    MaybeError error; ///< why the exam could not be read whole
};

class IStorage {
public:
    using Done = std::function<void(MaybeError error)>;
    using SpaceDone = std::function<void(MaybeError error, long long bytes)>;
    using ExamsDone = std::function<void(MaybeError error, std::vector<ExamEntry> exams)>;
    /// The store's own second callable; callers here pass it empty.
    using Extra = std::function<void()>;

    virtual ~IStorage() = default;

    virtual void spaceUsed(SpaceDone done) = 0;
    virtual void setExamStatus(const QUuid& examID, std::int32_t status, const QDateTime& when,
                               const boost::optional<QString>& note, Done done) = 0;
    /// Becomes the stored version of the exam with that ID (created on the first call).
    virtual void updateExam(ExamPtr exam, Done done) = 0;
    /// State 0 selects the exams in progress.
    virtual void loadExams(std::vector<std::int32_t> states, ExamsDone done) = 0;
    virtual void storeImages(const QUuid& examID, const exam::CineRef& cine, const ProbeRef& probe,
                             ImagesPtr images, std::shared_ptr<std::vector<QString>> pictograms,
                             Done done, Extra extra) = 0;
    virtual void storeRawData(const QUuid& examID, const exam::CineRef& cine,
                              const QString& fileName, RawDataPtr data, Done done, Extra extra) = 0;
    /// Removes the exam with all that is stored for it.
    virtual void deleteExam(const QUuid& examID, Done done) = 0;

    void setExamCompleted(const QUuid& examID, bool completed, const QDateTime& when,
                          const boost::optional<QString>& note, Done done) {
        setExamStatus(examID, completed ? 1 : 0, when, note, std::move(done));
    }
    void loadInProgressExams(std::vector<std::int32_t> states, ExamsDone done) {
        loadExams(std::move(states), std::move(done));
    }
};

} // namespace qov::patient
