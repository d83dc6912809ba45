#include "core/testsupport/OpenSslAtExit.h"
#include "core/testsupport/QtGuiEnvironment.h"

#include <QtGlobal>

#include <gtest/gtest.h>

// The road's main on a phone set to Arabic (Egypt): the language is set before Qt first
// reads it.
int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    qputenv("LC_ALL", "ar_EG.UTF-8");
    // The test command runs the road under a virtual display. Without one, Qt's offscreen
    // platform stands in: its pictures come out black, which the road reports.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    static char name[] = "test_approot_locale";
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(name));
    return RUN_ALL_TESTS();
}
