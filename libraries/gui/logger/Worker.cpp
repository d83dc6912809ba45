#include "gui/logger/Worker.h"

#include "core/log/Clock.h"
#include "core/log/Entry.h"
#include "core/log/Hub.h"
#include "core/thread/ThreadPool.h"
#include "gui/logger/Repository.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QString>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <atomic>
#include <exception>
#include <thread>
#include <utility>

namespace qov::log {

namespace {

/// What the receivers hold instead of the worker itself: they post through it while it is
/// open. Closing waits for receivers still inside a post, so that nothing reaches the
/// pool once it starts to go; later records are dropped.
class Inbox {
public:
    Inbox(boost::asio::io_context& context, Repository& repository, Clock clock)
        : context_(context), repository_(repository), clock_(std::move(clock)) {}

    void record(Level level, const Info& info, const std::shared_ptr<const std::string>& text) {
        busy_.fetch_add(1);
        const Leave leave{busy_};
        if (!open_.load()) {
            return;
        }
        // Only the time is taken here; it becomes a local date and time, and the record a
        // line, on the worker thread.
        const qint64 received = clock_();
        boost::asio::post(context_, [repository = &repository_, received, info, level, text] {
            try {
                repository->write(localDateTime(received), info, level, *text);
            } catch (...) {
                // A record that cannot be written is lost; the worker goes on.
            }
        });
    }

    void close() {
        open_.store(false);
        while (busy_.load() != 0) {
            std::this_thread::yield();
        }
    }

private:
    struct Leave {
        std::atomic<int>& busy;
        ~Leave() { busy.fetch_sub(1); }
    };

    boost::asio::io_context& context_;
    Repository& repository_;
    Clock clock_;
    // Sequentially consistent on both sides: either close() sees a receiver that is
    // posting, or that receiver sees the inbox closed.
    std::atomic<int> busy_{0};
    std::atomic<bool> open_{true};
};

} // namespace

struct Worker::Impl {
    Impl(const QDir& root, Clock given)
        : clock(given ? std::move(given) : Clock(&log::now)), repository(root, clock),
          inbox(std::make_shared<Inbox>(pool.context(), repository, clock)) {}

    ~Impl() {
        connections.clear();
        inbox->close();
        // Then the pool writes what is queued and joins; then the repository closes.
    }

    void setLevels(const std::vector<Level>& levels) {
        connections.clear();
        for (const Level level : levels) {
            connections.push_back(connect(
                level, [inbox = inbox, level](const Info& info,
                                              const std::shared_ptr<const std::string>& text) {
                    inbox->record(level, info, text);
                }));
        }
    }

    /// Runs the task on the worker thread; nothing it throws leaves it.
    template <class Task>
    void post(Task task) {
        boost::asio::post(pool.context(), [task = std::move(task)]() mutable {
            try {
                task();
            } catch (...) {
            }
        });
    }

    // Destroyed in reverse: the pool finishes its queue before the repository goes.
    Clock clock;
    Repository repository;
    ThreadPool pool{1};
    std::shared_ptr<Inbox> inbox;
    std::vector<Connection> connections;
};

Worker::Worker(const std::vector<Level>& levels, const QDir& root, Clock clock)
    : impl_(std::make_unique<Impl>(root, std::move(clock))) {
    impl_->setLevels(levels);
}

Worker::~Worker() = default;

void Worker::setLevels(const std::vector<Level>& levels) {
    impl_->setLevels(levels);
}

void Worker::logsSize(SizeCallback callback) {
    impl_->post([impl = impl_.get(), callback = std::move(callback)] {
        const qint64 bytes = impl->repository.size();
        if (callback) {
            callback(bytes);
        }
    });
}

void Worker::clearLogs(DoneCallback callback) {
    // "Today" is when the request is made; it becomes a local date on the worker thread.
    const qint64 requested = impl_->clock();
    impl_->post([impl = impl_.get(), requested, callback = std::move(callback)] {
        try {
            const QDate cutoff = localDateTime(requested).date().addDays(-7);
            impl->repository.clearLogs(cutoff);
        } catch (...) {
            // The caller is answered whatever happened.
        }
        if (callback) {
            callback();
        }
    });
}

void Worker::zipLogs(const QString& archivePath, ZipCallback callback) {
    impl_->post([impl = impl_.get(), archivePath, callback = std::move(callback)] {
        boost::optional<std::string> error;
        try {
            impl->repository.zipLogs(archivePath);
        } catch (const std::exception& e) {
            error = std::string(e.what());
        } catch (...) {
            error = std::string("Failed to zip logs");
        }
        if (callback) {
            callback(error);
        }
    });
}

void Worker::writeEntries(const QString& scanner, std::shared_ptr<const Entries> entries) {
    if (!entries) {
        return;
    }
    impl_->post([impl = impl_.get(), scanner, entries = std::move(entries)] {
        for (const Entry& entry : entries->entries) {
            impl->repository.writeScannerEntry(
                scanner, QDateTime::fromMSecsSinceEpoch(entry.timestamp, Qt::UTC),
                Info{entry.file.c_str(), entry.line, entry.function.c_str()}, entry.level,
                entry.message);
        }
    });
}

} // namespace qov::log
