// Test main of the renderer: the Qt application exists only while tests run, so that
// listing the tests needs no display.

#include "gui/render/tests/GlFixture.h"

#include "resources/Resources.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "test_render";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QGuiApplication>(argc, argv);
        qov::resources::initialise();
    }
    void TearDown() override { app_.reset(); }

private:
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qov::test::GlTest::gles()) {
        // Mesa offers ES 3 unless told otherwise; the ES run is meant for ES 2.
        setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 0);
    }
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);
    return RUN_ALL_TESTS();
}
