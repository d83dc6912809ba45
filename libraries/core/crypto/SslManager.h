#pragma once

#include "core/crypto/AppSSL.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace qov {

class FunctionQueue;

/// Holds the signed-in user's TLS identity: builds it on a worker thread of its own and
/// reports it, in request order, on the thread of the queue's target.
class SslManager : public QObject {
    Q_OBJECT
public:
    explicit SslManager(std::shared_ptr<FunctionQueue> queue);
    /// Lets a running build finish; its report is dropped.
    ~SslManager() override;

signals:
    void ssl(std::shared_ptr<const qov::AppSSL> ssl);
    /// `u` carries the key file's pass phrase.
    void initialized(QByteArray privateKeyPath, QByteArray certificatePath, QByteArray u);

public slots:
    void onNewUser(QString dir, QString id);

private:
    void report(std::shared_ptr<const AppSSL> identity);

    struct Worker;
    std::unique_ptr<Worker> worker_;
    std::shared_ptr<const AppSSL> current_;
};

} // namespace qov
