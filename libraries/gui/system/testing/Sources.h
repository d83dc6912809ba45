/*
 * Lets tests drive code that takes a property as its input, and collect the log lines that code
 * writes. A test passes a source's value to the object under test, then calls value.set() to play
 * the part of the outside world. PrintTo sits in the global namespace because QString does, and
 * GoogleTest finds it by argument-dependent lookup.
 */
#pragma once

// Observable inputs for tests: each owns a property and the signal that announces it.

#include "core/log/Hub.h"
#include "core/qt/PropertyQt.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

/// Readable failures for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace qov::test {

class BoolSource : public QObject {
    Q_OBJECT
public:
    explicit BoolSource(bool initial = false) : value(this, &BoolSource::changed, initial) {}
    PropertyQt<bool> value;
signals:
    void changed(bool value);
};

class StateSource : public QObject {
    Q_OBJECT
public:
    explicit StateSource(Qt::ApplicationState initial)
        : value(this, &StateSource::changed, initial) {}
    PropertyQt<Qt::ApplicationState> value;
signals:
    void changed(Qt::ApplicationState state);
};

class NetworkSource : public QObject {
    Q_OBJECT
public:
    explicit NetworkSource(QString ssid = {}, long id = 0)
        : value(this, &NetworkSource::changed, std::move(ssid), id) {}
    PropertyQt<QString, long> value;
signals:
    void changed(QString ssid, std::int64_t networkID);
};

/// The texts logged at one level while it lives, from any thread.
class LogCapture {
public:
    // The callback runs on whichever thread logs and captures this, hence the lock around texts_
    // and the need for the object to stay in place.
    explicit LogCapture(log::Level level)
        : connection_(log::connect(
              level, [this](const log::Info&, const std::shared_ptr<const std::string>& text) {
                  const std::lock_guard<std::mutex> lock(mutex_);
                  texts_ << QString::fromStdString(*text);
              })) {}
    QStringList texts() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    void clear() {
        const std::lock_guard<std::mutex> lock(mutex_);
        texts_.clear();
    }

private:
    mutable std::mutex mutex_;
    QStringList texts_;
    // Declared last so that it is made after the mutex and list its callback uses, and destroyed
    // before them.
    log::Connection connection_;
};

} // namespace qov::test
