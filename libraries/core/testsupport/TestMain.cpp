// The main of the test executables that bring none of their own.

#include "OpenSslAtExit.h"

#include <QThread>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qov::test::startOpenSslWithoutExitHandler();
    // Qt takes the first thread that uses it for its main thread. Had a test's worker used
    // Qt first, what Qt keeps for the real main thread would never be freed, a leak to
    // LeakSanitizer; asked first, the main thread is Qt's.
    QThread::currentThread();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
