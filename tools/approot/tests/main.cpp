#include "core/testsupport/QtGuiEnvironment.h"

#include <gtest/gtest.h>

// The road's controllers live on the test thread's event loop; export and the DICOM upload
// draw capture pictures offscreen, so the application is a GUI one. It exists only while the
// tests run, so that listing them needs no display.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static char name[] = "test_approot";
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(name));
    return RUN_ALL_TESTS();
}
