/*
 * Runs storescp as a child process that lives no longer than the object owning it. One loopback
 * port is picked once and kept, so a server list can name it before the process exists. Starting
 * counts as done only when a TCP connection to that port succeeds, since a launched process may
 * not be listening yet.
 */
#include "tools/approot/StorageServer.h"

#include "core/testsupport/EventLoop.h"

#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace qov::approot {

StorageServer::StorageServer(const QString& folder) : folder_(folder) {}

StorageServer::~StorageServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished();
    }
}

// Port 0 means none is held yet: a failed listen leaves 0, so the next call tries again. The probe
// closes on leaving the block, which frees the port for storescp to bind.
std::uint16_t StorageServer::reservePort() {
    if (port_ == 0) {
        QTcpServer probe;
        port_ = probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }
    return port_;
}

QString StorageServer::start() {
    if (QStandardPaths::findExecutable(QStringLiteral("storescp")).isEmpty()) {
        return QStringLiteral("DCMTK's storescp is not installed");
    }
    reservePort();
    QDir().mkpath(folder_);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setStandardErrorFile(QProcess::nullDevice());
    process_.start(QStringLiteral("storescp"),
                   {QStringLiteral("--aetitle"), title(), QStringLiteral("--output-directory"),
                    folder_, QString::number(port_)});
    if (!process_.waitForStarted()) {
        return QStringLiteral("storescp did not start");
    }
    // A process that has exited also ends the wait, so the state is checked again below to tell
    // that from a real connection.
    const bool listening = test::processUntil([this] {
        if (process_.state() != QProcess::Running) {
            return true;
        }
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port_);
        return socket.waitForConnected(200);
    });
    return listening && process_.state() == QProcess::Running
               ? QString()
               : QStringLiteral("storescp did not listen on port %1").arg(port_);
}

cloud::DicomServer StorageServer::listing(int id, std::uint16_t port) {
    cloud::DicomServer server;
    server.id = id;
    server.ip_address = QStringLiteral("127.0.0.1");
    server.port = QString::number(port);
    server.application_entity = title();
    server.server_type = QStringLiteral("storage");
    return server;
}

} // namespace qov::approot
