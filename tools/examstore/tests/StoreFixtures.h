#pragma once

// What the exam store tests share: frames with their descriptions, exams of captures over
// stored cines, and the answers of store operations waited for and checked to come once,
// off the calling thread.

#include "core/exam/Exam.h"
#include "core/image/DataBlock.h"
#include "core/image/FrameTag.h"
#include "core/image/Image.h"
#include "core/image/ImageInfo.h"
#include "core/image/InfoMap.h"
#include "core/patient/IStorage.h"
#include "core/testsupport/WaitUntil.h"
#include "gui/records/ProbeRef.h"

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace boost {
template <class T>
void PrintTo(const optional<T>& value, std::ostream* out) {
    *out << (value ? ::testing::PrintToString(*value) : std::string("none"));
}
} // namespace boost

namespace qov::examstore::test {

using patient::MaybeError;

/// A stream of frames: samples of one byte, 4 per line, 3 lines.
inline ImageInfo description(CompressionType compression = CompressionType::none) {
    ImageInfo info;
    info.size = {4, 3, 1};
    info.type = DataType::bPreScan;
    info.compression = compression;
    info.samplingRate = 40.0;
    info.delaySamples = 2.0;
    info.lines = {{0.0, 0.0, -10.0}, {64.0, 64.0, 10.0}};
    return info;
}

inline std::shared_ptr<const InfoMap> infoMap(const ImageInfo& info, std::uint32_t stream = 0) {
    return InfoMap::make({{stream, info}});
}

/// Bytes that differ per frame.
inline QByteArray samples(std::uint64_t time) {
    QByteArray bytes(12, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>((time / 1000 + static_cast<std::uint64_t>(i) * 17) & 0xff);
    }
    return bytes;
}

inline Image frame(const std::shared_ptr<const InfoMap>& info, std::uint32_t hardwareId,
                   std::uint64_t time, const QByteArray& bytes, std::uint32_t stream = 0) {
    auto tag = std::make_shared<FrameTag>();
    tag->streamId = stream;
    tag->timestamp = time;
    return Image(std::make_shared<const DataBlock>(static_cast<std::size_t>(bytes.size()),
                                                   bytes.constData()),
                 tag, hardwareId, info);
}

/// Raw frames with ids 1, 2, ... at the given times.
inline ImagesPtr frames(const std::vector<std::uint64_t>& times, std::uint32_t firstId = 1) {
    const auto info = infoMap(description());
    auto images = std::make_shared<std::vector<Image>>();
    std::uint32_t id = firstId;
    for (std::uint64_t time : times) {
        images->push_back(frame(info, id++, time, samples(time)));
    }
    return images;
}

inline exam::ImageRef ref(std::int64_t stream, std::int64_t time) {
    return exam::ImageRef{stream, time};
}

/// A still of one frame of the cine.
inline exam::Capture still(const exam::CineRef& cine, const exam::ImageRef& image) {
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    capture.time = cine.dateTime;
    exam::Context context;
    context.cine = cine;
    context.images = {image};
    capture.contexts.push_back(context);
    return capture;
}

/// A cine capture of the frames from `first` to `last`.
inline exam::Capture movie(const exam::CineRef& cine, const exam::ImageRef& first,
                           const exam::ImageRef& last) {
    exam::Capture capture;
    capture.id = QUuid::createUuid();
    capture.time = cine.dateTime;
    exam::Context context;
    context.cine = cine;
    context.range = exam::ImageRange{first, last, boost::none};
    capture.contexts.push_back(context);
    return capture;
}

inline exam::CineRef newCine() {
    return exam::CineRef{QUuid::createUuid(),
                         QDateTime(QDate(2026, 3, 1), QTime(9, 30, 1, 250), Qt::UTC)};
}

/// An exam of one session started at `start`, with a patient id.
inline exam::Exam newExam(const QDateTime& start, const QString& patient = "P-1") {
    exam::Exam exam;
    exam.id = QUuid::createUuid();
    exam::Session session;
    session.id = QUuid::createUuid();
    session.application = "abdomen";
    session.probeModel = "L7";
    session.probeSerial = "N-1";
    session.start = start;
    exam.sessions.push_back(session);
    exam.patient.texts["patient id"] = patient;
    return exam;
}

inline ExamPtr shared(exam::Exam exam) {
    return std::make_shared<const exam::Exam>(std::move(exam));
}

/// The captures of the exam the transfer tests send: a still of a frozen cine's second frame,
/// the whole cine, which also has raw data, and a clip of a second cine.
struct StockCaptures {
    /// The exam's record with those captures in its one session; the captures are kept.
    exam::Exam stockRecord() {
        exam::Exam e = newExam(QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
        e.patient.texts["last name"] = "Doe";
        e.sessions[0].application = "sample";
        first = still(frozen, ref(2, 2000));
        whole = movie(frozen, ref(1, 1000), ref(3, 3000));
        whole.rawData = frozen.id.toString() + "/17rawdata.tar";
        clip = movie(other, ref(1, 5000), ref(2, 6000));
        e.sessions[0].captures = {first, whole, clip};
        return e;
    }

    const exam::CineRef frozen = newCine();
    const exam::CineRef other = newCine();
    exam::Capture first;
    exam::Capture whole;
    exam::Capture clip;
};

/// The answers of store operations: each waited for, each checked to come exactly once and
/// never on the thread that asked.
class Answers {
public:
    /// Calls `call` with a completion and waits for its answer: the error, then the values.
    template <class... V, class Call>
    std::tuple<MaybeError, V...> ask(Call call) {
        auto seen = std::make_shared<Seen<V...>>();
        seen->caller = std::this_thread::get_id();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            checks_.push_back([seen] {
                std::lock_guard<std::mutex> inner(seen->mutex);
                EXPECT_EQ(seen->calls, 1);
                EXPECT_NE(seen->thread, seen->caller);
            });
        }
        call([seen](const MaybeError& error, const V&... values) {
            std::lock_guard<std::mutex> lock(seen->mutex);
            ++seen->calls;
            seen->thread = std::this_thread::get_id();
            seen->error = error;
            seen->values = std::make_tuple(values...);
            seen->changed.notify_all();
        });
        std::unique_lock<std::mutex> lock(seen->mutex);
        if (!seen->changed.wait_for(lock, qov::test::patience, [&] { return seen->calls > 0; })) {
            ADD_FAILURE() << "The store never answered";
        }
        return std::tuple_cat(std::make_tuple(seen->error), seen->values);
    }

    /// Every answer asked for came once, off the asking thread.
    void check() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& one : checks_) {
            one();
        }
    }

private:
    template <class... V>
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        std::thread::id caller;
        std::thread::id thread;
        MaybeError error;
        std::tuple<V...> values;
    };

    std::mutex mutex_;
    std::vector<std::function<void()>> checks_;
};

/// Short forms of the store's operations over `answers`.
class Ask {
public:
    Ask(patient::IStorage& store, Answers& answers) : store_(store), answers_(answers) {}

    MaybeError update(ExamPtr exam) {
        return std::get<0>(answers_.ask<>([&](auto done) { store_.updateExam(exam, done); }));
    }
    MaybeError status(const QUuid& id, std::int32_t code, const QDateTime& when,
                      const boost::optional<QString>& note = boost::none) {
        return std::get<0>(
            answers_.ask<>([&](auto done) { store_.setExamStatus(id, code, when, note, done); }));
    }
    MaybeError dicomStatus(const QUuid& id, const QString& appEntityTitle, const QString& ipAddress,
                           std::int32_t code, const QDateTime& when) {
        return std::get<0>(answers_.ask<>([&](auto done) {
            store_.setDicomStatus(id, appEntityTitle, ipAddress, code, when, boost::none, done);
        }));
    }
    std::vector<patient::ExamEntry> exams(std::vector<std::int32_t> states) {
        auto [error, entries] = answers_.ask<std::vector<patient::ExamEntry>>(
            [&](auto done) { store_.loadExams(states, done); });
        EXPECT_FALSE(error) << error->toStdString();
        return entries;
    }
    /// The ids of the exams listed under `states`, sorted.
    std::vector<QUuid> ids(std::vector<std::int32_t> states) {
        std::vector<QUuid> result;
        for (const patient::ExamEntry& entry : exams(std::move(states))) {
            result.push_back(entry.exam ? entry.exam->id : QUuid());
        }
        std::sort(result.begin(), result.end());
        return result;
    }
    MaybeError images(const QUuid& examID, const exam::CineRef& cine, ImagesPtr images,
                      std::vector<QString> pictograms = {}) {
        return std::get<0>(answers_.ask<>([&](auto done) {
            store_.storeImages(examID, cine, ProbeRef("L7", "N-1", QString("A2")), images,
                               std::make_shared<std::vector<QString>>(pictograms), done, {});
        }));
    }
    MaybeError raw(const QUuid& examID, const exam::CineRef& cine, const QString& name,
                   const QByteArray& bytes) {
        auto data = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
        return std::get<0>(answers_.ask<>(
            [&](auto done) { store_.storeRawData(examID, cine, name, data, done, {}); }));
    }
    long long space() {
        auto [error, bytes] = answers_.ask<long long>([&](auto done) { store_.spaceUsed(done); });
        EXPECT_FALSE(error);
        return bytes;
    }
    MaybeError remove(const QUuid& examID) {
        return std::get<0>(answers_.ask<>([&](auto done) { store_.deleteExam(examID, done); }));
    }
    std::tuple<MaybeError, std::vector<patient::LoadedImagesPtr>>
    load(const QUuid& examID, const std::vector<QUuid>& ids, bool captures) {
        return answers_.ask<std::vector<patient::LoadedImagesPtr>>(
            [&](auto done) { store_.loadImages(examID, ids, captures, done); });
    }

private:
    patient::IStorage& store_;
    Answers& answers_;
};

} // namespace qov::examstore::test
