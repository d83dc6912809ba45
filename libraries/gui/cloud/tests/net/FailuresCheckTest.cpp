// The failed-uploads list re-checking an exam against the cloud through the cloud client,
// over the loopback HTTPS peer.

#include "gui/cloud/transfer/FailuresModel.h"

#include "core/testsupport/EventLoop.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "tools/cloudclient/CloudClient.h"
#include "tools/cloudpeer/CloudPeer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace qov::cloud {
namespace {

using cloudpeer::Answer;
using cloudpeer::CloudPeer;

class Inputs : public QObject {
    Q_OBJECT
public:
    Inputs()
        : patientDir(this, &Inputs::patientDirChanged, QStringLiteral("/patients")),
          online(this, &Inputs::onlineChanged, true) {}
    PropertyQt<QString> patientDir;
    PropertyQt<bool> online;
Q_SIGNALS:
    void patientDirChanged(QString dir);
    void onlineChanged(bool online);
};

QByteArray checkPath(const QUuid& series) {
    return "/api/series/" + series.toString(QUuid::WithoutBraces).toUtf8() + "/check";
}

/// The cloud's answer to a check: the upload slots of the items it still misses.
Answer missing(const CloudPeer& s3, const std::vector<QUuid>& items) {
    QJsonArray list;
    for (const QUuid& item : items) {
        list.append(cloudpeer::uploadSlot(item, s3.url("/bucket")));
    }
    return Answer::json(200, QJsonDocument(list).toJson(QJsonDocument::Compact));
}

std::size_t requestsTo(const CloudPeer& peer, const QByteArray& path) {
    std::size_t n = 0;
    for (const cloudpeer::Request& request : peer.requests()) {
        n += request.path == path ? 1 : 0;
    }
    return n;
}

// An exam of two series failed to upload: the cloud holds the first whole; the second
// exists, but one of its cines is still missing for two checks. The exam is stored as
// uploaded (and may then be purged) only once nothing is missing.
TEST(FailuresCheck, AnExamIsStoredAsUploadedOnlyWhenNoItemIsMissing) {
    CloudPeer api;
    api.trustAuthority();
    cloudclient::CloudClient client(QUrl(api.url("/api")), QStringLiteral("TOKEN"));

    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    for (int k = 0; k < 2; ++k) {
        exam::Session session;
        session.id = QUuid::createUuid();
        session.application = "obgyn";
        session.start = QDateTime(QDate(2026, 4, 1 + k), QTime(9, 0));
        exam::Capture cine;
        cine.id = QUuid::createUuid();
        session.captures.push_back(cine);
        exam->sessions.push_back(session);
    }
    const QByteArray first = checkPath(exam->sessions[0].id);
    const QByteArray second = checkPath(exam->sessions[1].id);
    api.setDefaultFor(first, missing(api, {}));
    api.enqueueFor(second, missing(api, {exam->sessions[1].captures[0].id}));
    api.enqueueFor(second, missing(api, {exam->sessions[1].captures[0].id}));
    api.setDefaultFor(second, missing(api, {}));

    test::FakeStorage store;
    store.updateExam(exam, [](const patient::MaybeError&) {});
    store.setExamStatus(exam->id, 4, QDateTime::currentDateTime(), QStringLiteral("timed out"),
                        [](const patient::MaybeError&) {});
    store.drain();

    Inputs inputs;
    QObject anchor;
    const std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&anchor);
    FailuresModel model(inputs.patientDir, inputs.online, queue, cloudSeriesCheck(client), &store,
                        nullptr, 1000);
    std::size_t checksWhenUploaded = 0;
    QObject::connect(&model, &FailuresModel::examUploaded,
                     [&](ExamPtr, exam::UploadType, QDateTime) {
                         checksWhenUploaded = requestsTo(api, second);
                     });
    ASSERT_TRUE(test::processUntil([&] { return checksWhenUploaded > 0; }, 30000));
    EXPECT_GE(checksWhenUploaded, 3u);
    EXPECT_EQ(model.rowCount(), 0);
    store.drain();
    const auto statuses = store.callsOf("setExamStatus");
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[1].status, 3);
    EXPECT_EQ(statuses[1].examID, exam->id);
}

} // namespace
} // namespace qov::cloud

#include "FailuresCheckTest.moc"
