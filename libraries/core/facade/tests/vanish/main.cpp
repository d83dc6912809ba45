// The main of the vanish tests: the process enters a network of its own before any thread
// exists, so that a test can silence its loopback.

#include "core/testsupport/PrivateNetwork.h"

#include <QThread>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // A failure is reported by each test (QOV_REQUIRE_PRIVATE_NETWORK).
    qov::test::PrivateNetwork::enter();
    // As in the shared main: the main thread is Qt's before any test's worker uses Qt.
    QThread::currentThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
