#include "core/testsupport/OpenSslAtExit.h"
#include "core/testsupport/PrivateNetwork.h"
#include "core/testsupport/QtGuiEnvironment.h"

#include <QtGlobal>

#include <gtest/gtest.h>

// The road where the scanner vanishes: the program takes a network of its own before any
// thread exists, so that every thread it starts (the scanner peer's among them) shares it.
int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    qov::test::PrivateNetwork::enter();
    // The test command runs the road under a virtual display. Without one, Qt's offscreen
    // platform stands in: its pictures come out black, which the road reports.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    static char name[] = "test_approot_vanish";
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(name));
    return RUN_ALL_TESTS();
}
