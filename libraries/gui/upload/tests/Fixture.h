#pragma once

// The delegator of the upload tests over the scripted store and cloud, with everything it
// emits recorded as short texts and the transfer requests kept to be answered by hand.

#include "core/exam/ExamMetaTypes.h"
#include "core/testsupport/EventLoop.h"
#include "gui/upload/CloudDelegator.h"
#include "gui/upload/testing/FakeCloud.h"
#include "gui/upload/testing/FakeUploadStore.h"

#include <QObject>

#include <memory>
#include <string>
#include <vector>

namespace qov::test {}

namespace qov::upload::test {

// The shared helpers of qov::test stay reachable as test:: beside this area's own.
using namespace ::qov::test;

class OnlineSource : public QObject {
    Q_OBJECT
public:
    explicit OnlineSource(bool value) : online(this, &OnlineSource::onlineChanged, value) {}
    PropertyQt<bool> online;
Q_SIGNALS:
    void onlineChanged(bool online);
};

/// A transfer the delegator asked for.
struct Transfer {
    QUuid cineID; ///< null for a raw file
    QString path; ///< empty for a cine
    patient::LoadedImagesPtr images;
    cloud::S3InfoPtr info;
    cloud::CallbackProgress progress;
    cloud::Callback done;
};

/// One exam: sessions of captures, each capture with one cine and, if asked, a raw file.
struct ExamBuilder {
    exam::Exam exam;
    std::vector<exam::CineStatus> cines;
    std::vector<std::pair<QString, QString>> raws; ///< (file name, path)

    ExamBuilder() { exam.id = QUuid::createUuid(); }
    /// Adds a session with `cineCount` cine captures, the first `rawCount` with a raw file.
    exam::Session& addSession(int cineCount, int rawCount = 0);
    ExamPtr ptr() const { return std::make_shared<const exam::Exam>(exam); }
    void stock(qov::test::FakeUploadStore& store) const;
};

/// Counts the timer events an object receives.
class TickCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        ticks += event->type() == QEvent::Timer ? 1 : 0;
        return false;
    }
    int ticks = 0;
};

class DelegatorTest {
public:
    explicit DelegatorTest(bool online = true, int tickMs = 10);
    ~DelegatorTest();

    /// The texts recorded since the last call.
    std::vector<std::string> take();
    /// Delivers events until `done` holds.
    template <class Done>
    bool until(Done done) {
        return qov::test::processUntil(done);
    }
    bool untilRecorded(const std::string& text);
    /// Delivers events until the delegator has seen `n` more ticks.
    bool ticks(int n) {
        const int target = counter.ticks + n;
        return until([&] { return counter.ticks >= target; });
    }
    bool recorded(const std::string& text) const;

    /// "progress <item> <sent>/<total>", "succeeded <item>", "failed <item>",
    /// "cine <item>", "raw <path>", "add <upload>"; ids are named by `name`.
    std::string name(const QUuid& id) const;
    void nameId(const QUuid& id, const std::string& name) { names_.emplace_back(id, name); }

    QObject anchor;
    std::shared_ptr<FunctionQueue> queue;
    OnlineSource source;
    qov::test::FakeUploadStore store;
    qov::test::FakeCloud cloud;
    std::unique_ptr<CloudDelegator> delegator;
    TickCounter counter;
    std::vector<Transfer> transfers;
    std::vector<QUuid> uploadIDs; ///< of every signal that carries one, in order

private:
    std::vector<std::string> events_;
    std::size_t taken_ = 0;
    std::vector<std::pair<QUuid, std::string>> names_;
};

} // namespace qov::upload::test
