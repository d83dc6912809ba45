#include <QCoreApplication>

#include <gtest/gtest.h>

// The engine publishes through posted calls, which need a Qt event loop on the main thread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
