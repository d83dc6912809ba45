#pragma once

// Fixtures of the upload tests that send to a storage peer on 127.0.0.1: the peer and its
// folder, a store whose image loads can be held back, and a finished exam.

#include "core/exam/Exam.h"
#include "core/qt/PropertyQt.h"
#include "gui/dicom/tests/DicomPeers.h"
#include "gui/dicommodels/tests/DicomSources.h"
#include "gui/file/tests/ExportStore.h"

#include <QDir>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qov::test {

/// The patient folder the transfer and completed lists follow.
class PatientFolder : public QObject {
    Q_OBJECT
public:
    explicit PatientFolder(const QString& value = QString())
        : dir(this, &PatientFolder::dirChanged, value) {}
    PropertyQt<QString> dir;
Q_SIGNALS:
    void dirChanged(QString dir);
};

/// A store whose image loads can be held back: over the export store of the tests, or over
/// any other store (`Holding<Store>` takes the store's constructor arguments).
template <class Store>
class Holding : public Store {
public:
    using Store::Store;
    using typename Store::ImagesDone;

    void loadImages(const QUuid& examID, const std::vector<QUuid>& ids, bool flag,
                    ImagesDone done) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (held_) {
            waiting_.push_back([=] { Store::loadImages(examID, ids, flag, done); });
            return;
        }
        lock.unlock();
        Store::loadImages(examID, ids, flag, done);
    }
    /// Image loads wait until released.
    void holdLoads() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    /// Later loads go through; those held so far wait for `releaseLoads`.
    void passLoads() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = false;
    }
    void releaseLoads() {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
            waiting.swap(waiting_);
        }
        for (const auto& load : waiting) {
            load();
        }
    }
    std::size_t heldLoads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return waiting_.size();
    }

private:
    std::mutex mutex_;
    bool held_ = false;
    std::vector<std::function<void()>> waiting_;
};

/// The export store whose image loads can be held back.
using HoldingStore = Holding<file::testing::ExportStore>;

/// Doe, John, finished: one session with two captures.
inline std::shared_ptr<exam::Exam> doeExam() {
    auto e = std::make_shared<exam::Exam>();
    e->id = QUuid::createUuid();
    e->patient.texts = {{"last name", "Doe"}, {"first name", "John"}};
    exam::Session s;
    s.id = QUuid::createUuid();
    s.application = "obgyn";
    s.start = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 123));
    for (int i = 0; i < 2; ++i) {
        exam::Capture c;
        c.id = QUuid::createUuid();
        s.captures.push_back(c);
    }
    e->sessions = {s};
    return e;
}

/// A storage peer STORESCP that keeps what it receives in a temporary folder, configured
/// as the one DICOM server of the sources.
class StoringPeerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveTool("storescp")) {
            QOV_SKIP_UNLESS_REQUIRED("the dcmtk tools are not installed");
        }
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("stored");
        peer = std::make_unique<ToolPeer>(
            "storescp",
            QStringList{"--aetitle", "STORESCP", "--output-directory", dir.filePath("stored")});
        ASSERT_TRUE(peer->started());
        server = test::server(5, 7);
        server.ip_address = "127.0.0.1";
        server.port = QString::number(peer->port());
        server.application_entity = "STORESCP";
        sources.cloud.set(servers({server}));
    }

    /// The paths of the files the peer stored.
    QStringList storedFiles() {
        QStringList out;
        const QDir stored(dir.filePath("stored"));
        for (const QString& name : stored.entryList(QDir::Files)) {
            out << stored.filePath(name);
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<ToolPeer> peer;
    cloud::DicomServer server;
    DicomSources sources;
};

} // namespace qov::test
