// The main of the upload tests: the delegator and the accumulator post their completions
// through Qt's event loop.

#include "core/testsupport/OpenSslAtExit.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
