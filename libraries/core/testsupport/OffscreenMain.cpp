// The main of test executables whose code needs a GUI application (desktop services, the
// clipboard, a screen) but no display: the offscreen platform.

#include "OpenSslAtExit.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
