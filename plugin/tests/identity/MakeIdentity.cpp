// Makes the listener identity that the plugin's tests share, once per build tree: making a
// 4096-bit key takes seconds, and every test process would otherwise make its own.

#include "core/crypto/AppSSL.h"
#include "plugin/VantelImpl.h"

#include <QDir>
#include <QString>

#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    try {
        const qov::AppSSL identity(QDir(QString::fromLocal8Bit(argv[1])),
                                   qov::Vantel::Impl::identityName());
        return identity.publicKey().empty() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
