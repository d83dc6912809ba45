#include <QCoreApplication>

#include <gtest/gtest.h>

// The state machines and their timers need an event loop.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
