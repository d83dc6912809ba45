#include "core/testsupport/OpenSslAtExit.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Callbacks reach the tests through the event loop of the test thread.
int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
