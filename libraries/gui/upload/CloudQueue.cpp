/*
 * Passes each cloud transfer or cancellation to the uploader as a job on a one-thread pool, so the
 * calling thread only wraps the callbacks and posts. The jobs all go through one strand, which
 * runs them one at a time in the order posted; a cancellation therefore finds the transfers queued
 * before it already with the uploader. The transfer's result callback is shared between the job
 * and the uploader, so a throw during submission can still be reported through it.
 */
#include "gui/upload/CloudQueue.h"

#include "core/log/Log.h"
#include "core/thread/ThreadPool.h"
#include "gui/cloud/transfer/S3.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/post.hpp>

#include <exception>

namespace qov::upload {

struct CloudQueue::Impl {
    explicit Impl(std::unique_ptr<cloud::S3> s3) : uploader(std::move(s3)) {}

    // Declared before the pool: the pool is joined first, so every queued job has handed
    // its request to a living uploader.
    std::unique_ptr<cloud::S3> uploader;
    ThreadPool pool{1};
    // Built from the pool's context, so it has to stay declared after the pool.
    boost::asio::io_context::strand strand{pool.context()};

    template <class Submit>
    void post(const cloud::ResultPtr& result, Submit submit) {
        // The job holds its own copy of the result, as it runs after this call has returned.
        boost::asio::post(strand, [this, result, submit = std::move(submit)] {
            try {
                submit(*uploader);
            } catch (const std::exception& error) {
                QOV_LOG(error) << "Failed to submit an upload: " << error.what();
                (*result)(cloud::Error{cloud::ErrorType::exceptionOcurred,
                                       QString::fromUtf8(error.what())});
            }
        });
    }
};

CloudQueue::CloudQueue(QObject* parent, int inactivityMs)
    : CloudQueue(cloud::createS3(inactivityMs), parent) {}

CloudQueue::CloudQueue(std::unique_ptr<cloud::S3> uploader, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(std::move(uploader))) {}

CloudQueue::~CloudQueue() = default;

void CloudQueue::queueCineUpload(QUuid cineID, patient::LoadedImagesPtr images,
                                 cloud::S3InfoPtr s3InfoPtr, cloud::CallbackProgress progress,
                                 cloud::Callback callback, QUuid uploadID) {
    // The callbacks go into shared pointers so that copies of the job refer to the same ones.
    auto progressPtr = std::make_shared<const cloud::CallbackProgress>(std::move(progress));
    auto result = std::make_shared<cloud::Result>(std::move(callback));
    impl_->post(result, [=](cloud::S3& s3) {
        s3.postImages(cineID, images, s3InfoPtr, progressPtr, result, uploadID);
    });
}

void CloudQueue::queueRawUpload(QString filename, cloud::S3InfoPtr s3InfoPtr,
                                cloud::CallbackProgress progress, cloud::Callback callback,
                                QUuid uploadID) {
    auto progressPtr = std::make_shared<const cloud::CallbackProgress>(std::move(progress));
    auto result = std::make_shared<cloud::Result>(std::move(callback));
    impl_->post(result, [=](cloud::S3& s3) {
        s3.postFile(filename, s3InfoPtr, progressPtr, result, uploadID);
    });
}

void CloudQueue::cancelTransfers(QUuid uploadID) {
    // Behind the transfers queued before it, which the uploader has then been handed.
    Impl* impl = impl_.get();
    // Captures the Impl rather than the queue object: the job needs nothing else.
    boost::asio::post(impl->strand, [impl, uploadID] { impl->uploader->cancel(uploadID); });
}

} // namespace qov::upload

#include "moc_CloudQueue.cpp"
