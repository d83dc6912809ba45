#include "core/testsupport/OpenSslAtExit.h"
#include "core/testsupport/QtGuiEnvironment.h"

#include <QtGlobal>

#include <gtest/gtest.h>

// The road's controllers live on the test thread's event loop; export and the DICOM upload
// draw capture pictures with GL, so the application is a GUI one. It exists only while the
// tests run, so that listing them needs no display.
int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    // The test command runs the road under a virtual display. Without one, Qt's offscreen
    // platform stands in: its pictures come out black, which the road reports.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    static char name[] = "test_approot";
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(name));
    return RUN_ALL_TESTS();
}
