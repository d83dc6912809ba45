#include <QCoreApplication>
#include <QtGlobal>

#include <gtest/gtest.h>

// The device's language is chosen before Qt first reads it: Arabic (Egypt), whose digits are
// not ASCII, unless QOV_TEST_LOCALE names another.
int main(int argc, char** argv) {
    const QByteArray locale = qEnvironmentVariableIsEmpty("QOV_TEST_LOCALE")
                                  ? QByteArray("ar_EG.UTF-8")
                                  : qgetenv("QOV_TEST_LOCALE");
    qputenv("LC_ALL", locale);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
