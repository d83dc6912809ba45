#include "core/crypto/SslManager.h"
#include "Identity.h"
#include "core/testsupport/EventLoop.h"
#include "core/thread/FunctionQueue.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov {
namespace {

struct Report {
    std::shared_ptr<const AppSSL> identity;
    QByteArray key;
    QByteArray certificate;
    QByteArray phrase;
};

class SslManagerTest : public ::testing::Test {
protected:
    SslManagerTest() {
        QObject::connect(manager.get(), &SslManager::ssl, &target,
                         [this](std::shared_ptr<const AppSSL> identity) {
                             reports.push_back({std::move(identity), {}, {}, {}});
                         });
        QObject::connect(manager.get(), &SslManager::initialized, &target,
                         [this](QByteArray key, QByteArray certificate, QByteArray phrase) {
                             ASSERT_FALSE(reports.empty());
                             reports.back().key = key;
                             reports.back().certificate = certificate;
                             reports.back().phrase = phrase;
                         });
    }

    QObject target;
    std::shared_ptr<FunctionQueue> queue = FunctionQueue::create(&target);
    std::unique_ptr<SslManager> manager = std::make_unique<SslManager>(queue);
    std::vector<Report> reports;
    QTemporaryDir root;
};

TEST_F(SslManagerTest, ReportsInCallOrderAndEmptyRequestsTouchNothing) {
    const QString dir = root.filePath("user");
    test::copyIdentity(dir);
    const QString untouched = root.filePath("untouched");
    manager->onNewUser(untouched, "");
    manager->onNewUser(dir, Vantel::Impl::identityName());
    manager->onNewUser("", "someone");
    ASSERT_TRUE(test::processUntil([&] { return reports.size() == 3; }));
    EXPECT_FALSE(reports[0].identity);
    EXPECT_TRUE(reports[0].key.isEmpty() && reports[0].certificate.isEmpty() &&
                reports[0].phrase.isEmpty());
    EXPECT_FALSE(QDir(untouched).exists());
    ASSERT_TRUE(reports[1].identity);
    EXPECT_EQ(reports[1].identity->publicKey(), test::sharedIdentity().identity->publicKey());
    EXPECT_EQ(reports[1].key.toStdString(), QDir(dir).filePath("pri.pem").toStdString());
    EXPECT_EQ(reports[1].certificate.toStdString(), QDir(dir).filePath("tls.crt").toStdString());
    EXPECT_EQ(reports[1].phrase.toStdString(), sha1Hex(Vantel::Impl::identityName()));
    EXPECT_FALSE(reports[2].identity);
}

TEST_F(SslManagerTest, AFailedBuildReportsANullIdentity) {
    QFile blocker(root.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    manager->onNewUser(root.filePath("file/sub"), "someone");
    ASSERT_TRUE(test::processUntil([&] { return reports.size() == 1; }));
    EXPECT_FALSE(reports[0].identity);
    EXPECT_TRUE(reports[0].phrase.isEmpty());
}

TEST_F(SslManagerTest, ReportsNothingAfterDestruction) {
    const QString dir = root.filePath("user");
    test::copyIdentity(dir);
    manager->onNewUser(dir, Vantel::Impl::identityName());
    manager.reset(); // waits for the build; its report is dropped
    test::drainEvents();
    EXPECT_TRUE(reports.empty());
}

} // namespace
} // namespace qov
