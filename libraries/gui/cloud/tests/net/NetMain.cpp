// The main of the cloud transfer tests: they need an application object for the network
// stack's event delivery.

#include "core/testsupport/OpenSslAtExit.h"
#include "resources/Resources.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    QCoreApplication application(argc, argv);
    qov::resources::initialise();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
