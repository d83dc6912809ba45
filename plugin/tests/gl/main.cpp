// The Qt application exists only while tests run, so listing the tests needs no display.
#include "core/testsupport/OpenSslAtExit.h"
#include "core/testsupport/QtGuiEnvironment.h"

#include <gtest/gtest.h>

static char program[] = "test_plugin_gl";

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(program));
    return RUN_ALL_TESTS();
}
