#include <QCoreApplication>

#include <gtest/gtest.h>

// The Qt objects under test need an application object.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
