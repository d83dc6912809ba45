// The main of the end-to-end upload tests: the network stack and the delegator need an
// application object for their event delivery.

#include "core/testsupport/OpenSslAtExit.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
