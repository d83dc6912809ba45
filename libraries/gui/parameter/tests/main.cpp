#include "gui/parameter/CollectionWrapper.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

// Update tasks and queued listeners need a Qt event loop on the main thread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qov::registerParameterTypes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
