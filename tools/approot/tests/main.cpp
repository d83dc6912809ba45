#include <QCoreApplication>

#include <gtest/gtest.h>

// The road's controllers live on the test thread's event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
