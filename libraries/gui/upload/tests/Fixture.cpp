/*
 * Builds exams with matching store contents and records what the delegator emits. ExamBuilder
 * notes each cine and raw file while adding it to the exam, and stock() later gives the store the
 * same ids and names. DelegatorTest subscribes to the delegator's signals on construction, turning
 * each into a text and keeping transfer requests unanswered until a test calls their callbacks.
 * Texts are composed when the signal arrives, so nameId has to be called before the events it
 * should name.
 */
#include "Fixture.h"

#include <algorithm>

namespace qov::upload::test {

// Raw files go to the first captures only: addSession(3, 1) gives one to the first of three, and a
// rawCount above cineCount adds no more. Use the returned reference before the next addSession,
// which grows the same container.
exam::Session& ExamBuilder::addSession(int cineCount, int rawCount) {
    exam::Session session;
    session.id = QUuid::createUuid();
    session.application = QStringLiteral("abdomen");
    session.start = QDateTime::currentDateTime();
    for (int i = 0; i < cineCount; ++i) {
        exam::Capture capture;
        capture.id = QUuid::createUuid();
        exam::Context context;
        context.cine.id = QUuid::createUuid();
        context.cine.dateTime = QDateTime::currentDateTime();
        capture.contexts.push_back(context);
        cines.push_back(exam::CineStatus{context.cine.id, context.cine.dateTime, boost::none});
        if (i < rawCount) {
            // The same name goes into the capture and into raws, so the path stocked under it is
            // found again: "<id>/raw.tar" leads to "/store/<id>/raw.tar".
            const QString name = context.cine.id.toString(QUuid::WithoutBraces) + "/raw.tar";
            capture.rawData = name;
            raws.emplace_back(name, "/store/" + name);
        }
        session.captures.push_back(capture);
    }
    exam.sessions.push_back(session);
    return exam.sessions.back();
}

// Call it after the last addSession, as it passes on only what has been gathered so far. Each cine
// gets an image set that is empty but not null.
void ExamBuilder::stock(qov::test::FakeUploadStore& store) const {
    store.setCines(cines);
    for (const exam::CineStatus& cine : cines) {
        store.setImages(cine.id, std::make_shared<const patient::LoadedImages>());
    }
    for (const auto& raw : raws) {
        store.setPath(raw.first, raw.second);
    }
}

DelegatorTest::DelegatorTest(bool online, int tickMs)
    : queue(FunctionQueue::create(&anchor)), source(online) {
    delegator =
        std::make_unique<CloudDelegator>(source.online, queue, cloud, &store, nullptr, tickMs);
    CloudDelegator* d = delegator.get();
    // The filter sees a timer event before the delegator does and lets it through, so a tick is
    // counted on arrival, not when its work is done.
    d->installEventFilter(&counter);
    QObject::connect(d, &CloudDelegator::addUploadItem, [this](QUuid upload, ExamPtr) {
        uploadIDs.push_back(upload);
        events_.push_back("add");
    });
    QObject::connect(d, &CloudDelegator::progress,
                     [this](QUuid upload, QUuid, QUuid item, qlonglong sent, qlonglong total) {
                         uploadIDs.push_back(upload);
                         events_.push_back("progress " + name(item) + " " + std::to_string(sent) +
                                           "/" + std::to_string(total));
                     });
    QObject::connect(d, &CloudDelegator::succeeded, [this](QUuid upload, QUuid, QUuid item) {
        uploadIDs.push_back(upload);
        events_.push_back("succeeded " + name(item));
    });
    QObject::connect(d, &CloudDelegator::failed, [this](QUuid upload, QUuid, QUuid item) {
        uploadIDs.push_back(upload);
        events_.push_back("failed " + name(item));
    });
    QObject::connect(d, &CloudDelegator::queueCineUpload,
                     [this](QUuid id, patient::LoadedImagesPtr images, cloud::S3InfoPtr info,
                            cloud::CallbackProgress progress, cloud::Callback done) {
                         // Transfer requests carry no upload id, so uploadIDs gets no entry here
                         // and its indexes don't line up with those of events_.
                         transfers.push_back(Transfer{id, {}, images, info, progress, done});
                         events_.push_back("cine " + name(id));
                     });
    QObject::connect(d, &CloudDelegator::queueRawUpload,
                     [this](QString path, cloud::S3InfoPtr info, cloud::CallbackProgress progress,
                            cloud::Callback done) {
                         transfers.push_back(Transfer{{}, path, nullptr, info, progress, done});
                         events_.push_back("raw " + path.toStdString());
                     });
}

DelegatorTest::~DelegatorTest() = default;

// Only the cursor moves; the texts stay. With three recorded and one taken, it returns two, and an
// immediate second call returns none.
std::vector<std::string> DelegatorTest::take() {
    std::vector<std::string> result(events_.begin() + static_cast<long>(taken_), events_.end());
    taken_ = events_.size();
    return result;
}

// Searches the whole history, including texts already taken, so untilRecorded succeeds at once for
// something that happened earlier.
bool DelegatorTest::recorded(const std::string& text) const {
    return std::find(events_.begin(), events_.end(), text) != events_.end();
}

bool DelegatorTest::untilRecorded(const std::string& text) {
    return until([&] { return recorded(text); });
}

// The first name registered for an id wins. An id without one is shortened to its first eight
// characters.
std::string DelegatorTest::name(const QUuid& id) const {
    for (const auto& [known, text] : names_) {
        if (known == id) {
            return text;
        }
    }
    return id.toString(QUuid::WithoutBraces).left(8).toStdString();
}

} // namespace qov::upload::test

#include "moc_Fixture.cpp"
