#include "core/thread/FunctionQueue.h"

#include <QCoreApplication>
#include <QObject>

#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#define QOV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QOV_THREAD_SANITIZER 1
#endif
#endif
#if defined(QOV_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace qov {

QEvent::Type functionEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType(-1));
    return type;
}

namespace {

// Qt hands an event from the posting thread to the target's through its own queue, whose
// locks ThreadSanitizer cannot see (Qt is not built with it): these two tell it of that
// order, which everything a posted call touches relies on. They do nothing otherwise.
#if defined(QOV_THREAD_SANITIZER)
void posted(QEvent* event) {
    __tsan_release(event);
}
void received(QEvent* event) {
    __tsan_acquire(event);
}
#else
void posted(QEvent*) {}
void received(QEvent*) {}
#endif

class FunctionEvent : public QEvent {
public:
    explicit FunctionEvent(std::function<void()> f)
        : QEvent(functionEventType()), f(std::move(f)) {}

    std::function<void()> f;
};

/// Shared by a queue and its processor. Posting threads may not look at the processor
/// once its thread has begun destroying it, so the pointer is cleared under the lock
/// before the processor goes and read under the same lock when posting.
struct Gate {
    std::mutex mutex;
    QObject* processor = nullptr;
};

class FunctionProcessor : public QObject {
public:
    FunctionProcessor(QObject* target, std::shared_ptr<Gate> gate)
        : QObject(target), gate_(std::move(gate)) {
        gate_->processor = this;
    }

    ~FunctionProcessor() override {
        std::lock_guard<std::mutex> lock(gate_->mutex);
        gate_->processor = nullptr;
    }

    bool event(QEvent* e) override {
        received(e);
        if (e->type() != functionEventType()) {
            return QObject::event(e);
        }
        e->accept();
        // Whatever the call captured is released here, in the target's thread.
        const std::function<void()> f = std::move(static_cast<FunctionEvent*>(e)->f);
        if (f) {
            f();
        }
        return true;
    }

private:
    std::shared_ptr<Gate> gate_;
};

class FunctionQueueImpl final : public FunctionQueue {
public:
    explicit FunctionQueueImpl(std::shared_ptr<Gate> gate) : gate_(std::move(gate)) {}

    void post(std::function<void()> f) const override {
        // Built before locking and, when dropped, destroyed after unlocking, so that
        // nothing a callable runs on destruction happens under the lock.
        auto event = std::make_unique<FunctionEvent>(std::move(f));
        std::lock_guard<std::mutex> lock(gate_->mutex);
        if (gate_->processor != nullptr) {
            posted(event.get());
            QCoreApplication::postEvent(gate_->processor, event.release(), Qt::NormalEventPriority);
        }
    }

private:
    std::shared_ptr<Gate> gate_;
};

} // namespace

std::unique_ptr<FunctionQueue> FunctionQueue::create(QObject* target) {
    auto gate = std::make_shared<Gate>();
    if (target != nullptr) {
        new FunctionProcessor(target, gate); // owned by the target
    }
    return std::make_unique<FunctionQueueImpl>(std::move(gate));
}

} // namespace qov
