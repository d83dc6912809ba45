// Test main of the export's GL tests: the Qt application exists only while tests run, so
// that listing the tests needs no display.

#include "core/testsupport/QtGuiEnvironment.h"
#include "resources/Resources.h"

#include <gtest/gtest.h>

static char program[] = "test_file_gl";

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Probe definitions and model entries are read from the embedded tree.
    qov::resources::initialise();
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(program));
    return RUN_ALL_TESTS();
}
