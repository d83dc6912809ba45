/*
 * Creates the Qt application and registers the cloud and user settings types before any test runs.
 */
#include "gui/cloud/records/DicomServer.h"
#include "gui/usersettings/Settings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qov::cloud::registerCloudTypes();
    qov::registerUserSettingsType();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
