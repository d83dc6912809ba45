// The main of test executables whose dates and numbers follow the locale and the time
// zone: both are pinned before Qt reads them, and the tests run beside an event loop's
// application object (objects under test post to it).

#include "OpenSslAtExit.h"

#include <QCoreApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    setenv("LC_ALL", "en_US.UTF-8", 1);
    setenv("TZ", "UTC", 1);
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
