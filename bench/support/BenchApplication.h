#pragma once

#include <QCoreApplication>

namespace qov::bench {

/// The process's one application object, made on first use, that a binary's benchmarks share.
inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

} // namespace qov::bench
