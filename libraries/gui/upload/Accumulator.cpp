/*
 * Keeps the byte counts of the items of each upload and turns them into one percentage and one
 * outcome. The public slots do no work themselves: they post jobs to a strand on a single worker
 * thread, where the list of uploads is read and changed without a lock. A job that has something
 * to tell appends a report to a list under a mutex, and the first report of a batch posts one
 * delivery to the function queue. The delivery takes the whole batch and emits the signals there.
 */
#include "gui/upload/Accumulator.h"

#include "core/thread/ThreadPool.h"
#include "core/thread/WeakFunctionPost.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/io_context_strand.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <utility>

namespace qov::upload {

namespace {

// The share in whole percent, rounded to nearest: 1 of 3 gives 33, 2 of 3 gives 67. `total` must
// not be 0, which the caller checks. The clamp comes before the cast, because converting a double
// outside the range of int is undefined.
int percentOf(qint64 sent, qint64 total) {
    const double percent =
        std::round(static_cast<double>(sent) * 100.0 / static_cast<double>(total));
    return static_cast<int>(std::clamp(percent, double(std::numeric_limits<int>::min()),
                                       double(std::numeric_limits<int>::max())));
}

} // namespace

struct Accumulator::Impl {
    /// A progress figure or an outcome on its way to the queue's thread.
    struct Report {
        QUuid uploadID;
        QUuid examID;
        qint64 sent = 0;
        qint64 total = 0;
        int outcome = 0; ///< 0 progress, 1 succeeded, 2 failed
    };

    // Declared before the pool: the pool is joined first, so no job outlives them.
    std::function<void()> postDelivery; ///< a weak-guarded post of `deliver`
    // Guards `reports` and `deliveryPosted`, the two members that both the worker and the queue's
    // thread touch.
    std::mutex reportsMutex;
    std::vector<Report> reports; ///< in report order
    // True from the first report of a batch until `takeReports` collects it; in between, further
    // reports join the batch without a post.
    bool deliveryPosted = false;
    // Touched by the strand's jobs alone, hence no lock.
    std::vector<Entry> entries;
    ThreadPool pool{1};
    boost::asio::io_context::strand strand{pool.context()};

    // Reports travel in batches: one posted call delivers all that queued up before it
    // ran, each as its own signals and in order, so a burst costs one event, not one each.
    void report(Report r) {
        bool post = false;
        {
            const std::lock_guard<std::mutex> lock(reportsMutex);
            reports.push_back(r);
            post = !std::exchange(deliveryPosted, true);
        }
        // Posted with the mutex released, since the delivery itself locks it in `takeReports`.
        if (post) {
            postDelivery();
        }
    }
    void progress(const QUuid& uploadID, const QUuid& examID, qint64 sent, qint64 total) {
        report(Report{uploadID, examID, sent, total, 0});
    }
    void result(const QUuid& uploadID, const QUuid& examID, bool succeeded) {
        report(Report{uploadID, examID, 0, 0, succeeded ? 1 : 2});
    }
    // Clearing the flag and emptying the list happen under one lock. A report that comes later
    // therefore finds the flag false and posts a new delivery; with two separate locks, one could
    // slip in between and wait for a post that never comes.
    std::vector<Report> takeReports() {
        const std::lock_guard<std::mutex> lock(reportsMutex);
        deliveryPosted = false;
        return std::exchange(reports, {});
    }

    std::vector<Entry>::iterator position(const QUuid& uploadID, const QUuid& examID) {
        return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
            return e.uploadID == uploadID && e.examID == examID;
        });
    }
    // The pointer leads into the vector and is void once an entry is added or removed.
    Entry* find(const QUuid& uploadID, const QUuid& examID) {
        const auto it = position(uploadID, examID);
        return it == entries.end() ? nullptr : &*it;
    }
    void remove(const QUuid& uploadID, const QUuid& examID) {
        const auto it = position(uploadID, examID);
        if (it != entries.end()) {
            entries.erase(it);
        }
    }

    static Item* itemOf(Entry& entry, const QUuid& itemID) {
        const auto item = std::find_if(entry.items.begin(), entry.items.end(),
                                       [&](const Item& i) { return i.itemID == itemID; });
        return item == entry.items.end() ? nullptr : &*item;
    }

    static std::pair<qint64, qint64> sums(const Entry& entry) {
        qint64 sent = 0;
        qint64 total = 0;
        for (const Item& item : entry.items) {
            sent += item.bytesSent;
            total += item.totalBytes;
        }
        return {sent, total};
    }

    // Records the latest figures of an item and reports the sum over the upload. Sums of 0 are not
    // reported. The percentage can fall: with one item at 50 of 100 it is 50, and once a second
    // item reports 0 of 100 the sum is 50 of 200, that is 25.
    void onProgress(const QUuid& uploadID, const QUuid& examID, const QUuid& itemID, qint64 sent,
                    qint64 total) {
        Entry* entry = find(uploadID, examID);
        if (!entry) {
            entries.push_back(Entry{uploadID, examID, {Item{itemID, sent, total}}});
            entry = &entries.back();
        } else {
            // A known item is replaced as a whole, which also clears `succeeded` and `failed`;
            // this is how a retried item starts afresh.
            Item* item = itemOf(*entry, itemID);
            if (!item) {
                entry->items.push_back(Item{itemID, sent, total});
            } else {
                *item = Item{itemID, sent, total};
            }
        }
        const auto [sumSent, sumTotal] = sums(*entry);
        if (sumSent >= 1 && sumTotal >= 1) {
            progress(uploadID, examID, sumSent, sumTotal);
        }
    }

    // The failure is reported even if the upload or the item is not in the list.
    void onFailure(const QUuid& uploadID, const QUuid& examID, const QUuid& itemID) {
        Entry* entry = find(uploadID, examID);
        if (Item* item = entry ? itemOf(*entry, itemID) : nullptr) {
            item->failed = true;
        }
        result(uploadID, examID, false);
    }

    /// An item failed and none is still running: the upload ended, failed.
    static bool failedAndDone(const Entry& entry) {
        const auto& items = entry.items;
        // One item failed and one succeeded gives true; one failed and one still open gives false.
        // An empty list gives false through `any_of`.
        return std::any_of(items.begin(), items.end(), [](const Item& i) { return i.failed; }) &&
               std::all_of(items.begin(), items.end(),
                           [](const Item& i) { return i.failed || i.succeeded; });
    }

    void onSuccess(const QUuid& uploadID, const QUuid& examID, const QUuid& itemID) {
        Entry* entry = find(uploadID, examID);
        if (!entry) {
            return;
        }
        Item* item = itemOf(*entry, itemID);
        if (!item) {
            return;
        }
        // The last progress figure may lie below the total, so the confirmation fills it up;
        // otherwise the sums below would never be equal.
        item->bytesSent = item->totalBytes;
        item->succeeded = true;
        // Must come before the check for unknown totals: a failed item stands at 0 of 0 and would
        // make that check return without a report.
        if (failedAndDone(*entry)) {
            result(uploadID, examID, false);
            return;
        }
        // An item without a total has been announced but not measured, so neither a percentage nor
        // the end of the upload can be told yet.
        if (std::any_of(entry->items.begin(), entry->items.end(),
                        [](const Item& i) { return i.totalBytes == 0; })) {
            return;
        }
        const auto [sumSent, sumTotal] = sums(*entry);
        const bool allConfirmed = std::all_of(entry->items.begin(), entry->items.end(),
                                              [](const Item& i) { return i.succeeded; });
        // `entry` and `item` are dangling after the removal, so only the ids, which the job holds
        // as copies, are used from there on.
        if (sumTotal >= 1 && sumSent == sumTotal && allConfirmed) {
            // The upload ended: kept, the list would grow with every upload of the day.
            remove(uploadID, examID);
            result(uploadID, examID, true);
        } else if (sumSent >= 1 && sumTotal >= 1) {
            progress(uploadID, examID, sumSent, sumTotal);
        }
    }
};

Accumulator::Accumulator(const std::shared_ptr<const FunctionQueue>& queue, QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>()) {
    const auto deliver = [](Accumulator* self) {
        // The batch is moved out first, so the signals are emitted without the lock and a slot may
        // cause new reports.
        for (const Impl::Report& r : self->impl_->takeReports()) {
            if (r.outcome == 0) {
                if (r.sent > 0 && r.total > 0) {
                    Q_EMIT self->uploadProgress(r.uploadID, percentOf(r.sent, r.total));
                }
                Q_EMIT self->completedProgress(r.examID);
            } else if (r.outcome == 1) {
                Q_EMIT self->uploadSucceeded(r.uploadID);
                Q_EMIT self->completedSucceeded(r.examID);
            } else {
                Q_EMIT self->uploadFailed(r.uploadID);
                Q_EMIT self->completedFailed(r.examID);
            }
        }
    };
    impl_->postDelivery = WeakFunctionPost<Accumulator, decltype(deliver)>(queue, this, deliver);
}

Accumulator::~Accumulator() = default;

void Accumulator::itemProgress(QUuid uploadID, QUuid examID, QUuid itemID, qlonglong bytesSent,
                               qlonglong totalBytes) {
    Impl* impl = impl_.get();
    boost::asio::post(impl->strand, [impl, uploadID, examID, itemID, bytesSent, totalBytes] {
        impl->onProgress(uploadID, examID, itemID, bytesSent, totalBytes);
    });
}

void Accumulator::itemSucceeded(QUuid uploadID, QUuid examID, QUuid itemID) {
    Impl* impl = impl_.get();
    boost::asio::post(impl->strand, [impl, uploadID, examID, itemID] {
        impl->onSuccess(uploadID, examID, itemID);
    });
}

void Accumulator::removeUpload(QUuid uploadID, QUuid examID) {
    Impl* impl = impl_.get();
    boost::asio::post(impl->strand, [impl, uploadID, examID] { impl->remove(uploadID, examID); });
}

void Accumulator::itemFailed(QUuid uploadID, QUuid examID, QUuid itemID) {
    // The reset replaces the item and so clears its `failed` mark; it has to be posted before the
    // job that sets the mark. The strand runs the two in that order. The reset also creates the
    // item if it had not reported before, so there is something to mark.
    itemProgress(uploadID, examID, itemID, 0, 0);
    Impl* impl = impl_.get();
    boost::asio::post(impl->strand, [impl, uploadID, examID, itemID] {
        impl->onFailure(uploadID, examID, itemID);
    });
}

} // namespace qov::upload

#include "moc_Accumulator.cpp"
