/*
 * Builds a user's TLS identity away from the caller's thread and hands it back through a queue.
 * onNewUser posts a job to the worker's pool; the job makes the AppSSL object and sends it, or
 * null, through a WeakFunctionPost to report. That method keeps the identity as the current one
 * and emits both signals.
 */
#include "core/crypto/SslManager.h"

#include "core/log/Log.h"
#include "core/thread/FunctionQueue.h"
#include "core/thread/ThreadPool.h"
#include "core/thread/WeakFunctionPost.h"

#include <QDir>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <utility>

namespace qov {

struct SslManager::Worker {
    // A single thread runs the builds one after another, which keeps the reports in request order.
    ThreadPool pool{1};
    std::shared_ptr<FunctionQueue> queue;
};

SslManager::SslManager(std::shared_ptr<FunctionQueue> queue) : worker_(std::make_unique<Worker>()) {
    worker_->queue = std::move(queue);
}

SslManager::~SslManager() {
    current_.reset();
    worker_->queue.reset();
    worker_.reset();
}

void SslManager::onNewUser(QString dir, QString id) {
    const auto reportFn = [](SslManager* self, const std::shared_ptr<const AppSSL>& identity) {
        self->report(identity);
    };
    // Made before the job starts and moved into it, so the job itself uses no member of this
    // object.
    WeakFunctionPost<SslManager, decltype(reportFn)> post(worker_->queue, this, reportFn);
    boost::asio::post(worker_->pool.context(), [post = std::move(post), dir = std::move(dir),
                                                id = std::move(id)] {
        // Stays null for an empty directory or id and when the constructor throws; the null is
        // still posted, so a failed build replaces the previous user's identity.
        std::shared_ptr<const AppSSL> identity;
        if (!dir.isEmpty() && !id.isEmpty()) {
            try {
                identity = std::make_shared<const AppSSL>(QDir(dir), id);
            } catch (const std::exception& e) {
                QOV_LOG(error) << "Cannot build the user's TLS identity: " << e.what();
            }
        }
        post(identity);
    });
}

void SslManager::report(std::shared_ptr<const AppSSL> identity) {
    current_ = std::move(identity);
    // Without an identity all three stay empty and are emitted that way.
    QByteArray key;
    QByteArray certificate;
    QByteArray phrase;
    if (current_) {
        key = QByteArray::fromStdString(current_->privateKeyPath());
        certificate = QByteArray::fromStdString(current_->certificatePath());
        phrase = QByteArray::fromStdString(current_->passphrase());
    }
    emit ssl(current_);
    emit initialized(key, certificate, phrase);
}

} // namespace qov

#include "moc_SslManager.cpp"
