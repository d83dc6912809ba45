// Test main of the renderer: the Qt application exists only while tests run, so that
// listing the tests needs no display.

#include "gui/render/tests/GlFixture.h"

#include "core/testsupport/QtGuiEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

static char program[] = "test_render";

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qov::test::GlTest::gles()) {
        // Mesa offers ES 3 unless told otherwise; the ES run is meant for ES 2.
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    }
    ::testing::AddGlobalTestEnvironment(new qov::test::QtGuiEnvironment(program));
    return RUN_ALL_TESTS();
}
