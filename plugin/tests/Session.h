#pragma once

// A session over a fake driver, owned by a plain object as the plugin object owns it.

#include "FakeDriver.h"
#include "core/testsupport/EventLoop.h"
#include "plugin/VantelImpl.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <ostream>
#include <vector>

namespace qov::test {

/// What the host functions received, in order.
struct Calls {
    struct Call {
        bool ok = false;
        int port = 0;
        QString error;
    };
    std::vector<Call> results;
    int lost = 0;
    int images = 0;
    std::vector<bool> freezes;
    bool onOtherThread = false;
};

/// A receiver that records what reaches it.
class Receiver : public QObject {
public:
    Calls calls;

    static Receiver& of(QObject* o) {
        auto& r = *static_cast<Receiver*>(o);
        if (QThread::currentThread() != r.thread()) {
            r.calls.onOtherThread = true;
        }
        return r;
    }
    static void result(QObject* o, bool ok, const QString& error) {
        of(o).calls.results.push_back({ok, 0, error});
    }
    static void connected(QObject* o, bool ok, std::int32_t port, const QString& error) {
        of(o).calls.results.push_back({ok, port, error});
    }
    static void lost(QObject* o) { ++of(o).calls.lost; }
    static void image(QObject* o) { ++of(o).calls.images; }
    static void freeze(QObject* o, bool frozen) { of(o).calls.freezes.push_back(frozen); }
};

class SessionFixture {
public:
    explicit SessionFixture(std::chrono::milliseconds connectTimeout = std::chrono::seconds(30))
        : session(std::make_unique<Vantel::Impl>(
              owner.get(),
              [this] {
                  auto fake = driver::DriverPtr(new FakeDriver);
                  driver = static_cast<FakeDriver*>(fake.get());
                  return fake;
              },
              connectTimeout)) {}

    ~SessionFixture() {
        // As in the plugin object: the session goes first, then its owner with the
        // deliveries still pending.
        session.reset();
        owner.reset();
    }

    bool waitForResults(std::size_t count) {
        return processUntil([&] { return receiver->calls.results.size() >= count; });
    }

    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
    FakeDriver* driver = nullptr;
    std::unique_ptr<Vantel::Impl> session;
    std::unique_ptr<Receiver> receiver = std::make_unique<Receiver>();
};

} // namespace qov::test

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
