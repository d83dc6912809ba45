// Makes an identity that a test executable's processes share, once per build tree: a
// 4096-bit key takes seconds to make, and every test process would otherwise make its own.

#include "core/crypto/AppSSL.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <directory> <name>\n", argv[0]);
        return 2;
    }
    try {
        const qov::AppSSL identity(QDir(QString::fromLocal8Bit(argv[1])),
                                   QString::fromLocal8Bit(argv[2]));
        return identity.publicKey().empty() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
