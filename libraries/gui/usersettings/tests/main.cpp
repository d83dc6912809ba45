#include "gui/usersettings/Settings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // The settings row is read and written through Qt's SQL drivers, which need an application.
    QCoreApplication app(argc, argv);
    qov::registerUserSettingsType();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
