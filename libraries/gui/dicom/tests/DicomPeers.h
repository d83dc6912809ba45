#pragma once

// Peers of the network tests: the DICOM tools' storage and worklist servers, started on
// free ports and dialled at 127.0.0.1 only.

#include "core/testsupport/EventLoop.h"
#include "core/testsupport/Required.h"

#include <QDir>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

namespace qov::test {

/// A loopback port nobody listens on right now.
inline std::uint16_t freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

inline bool haveTool(const char* name) {
    return !QStandardPaths::findExecutable(QString::fromLatin1(name)).isEmpty();
}

/// One tool process, killed (by its own id) when the peer goes.
class ToolPeer {
public:
    ToolPeer(const QString& program, QStringList arguments) : port_(freePort()) {
        arguments << QString::number(port_);
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(program, arguments);
        started_ = process_.waitForStarted() && waitListening();
    }
    ~ToolPeer() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    bool started() const { return started_; }
    std::uint16_t port() const { return port_; }

private:
    bool waitListening() {
        return processUntil([this] {
                   if (process_.state() != QProcess::Running) {
                       return true; // reported by the caller's checks
                   }
                   QTcpSocket socket;
                   socket.connectToHost(QHostAddress::LocalHost, port_);
                   return socket.waitForConnected(200);
               }) &&
               process_.state() == QProcess::Running;
    }

    std::uint16_t port_;
    QProcess process_;
    bool started_ = false;
};

} // namespace qov::test
