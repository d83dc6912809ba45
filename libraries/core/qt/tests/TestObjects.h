/*
 * Gives tests a sender that only declares signals and a receiver whose slots append what arrives
 * in call order or, for numbers, just count calls, with plain texts and network names sharing one
 * vector and both flag slots another.
 */
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::test {

using Numbers = std::shared_ptr<const std::vector<int>>;

/// Announces changes of its values.
class Owner : public QObject {
    Q_OBJECT

signals:
    void flagChanged(bool flag);
    void textChanged(QString text);
    void networkChanged(QString ssid, std::int64_t id);
    // Spelled with its full namespace because moc records the type as written.
    void numbersChanged(qov::test::Numbers numbers);
};

/// Records what its slots receive.
class Receiver : public QObject {
    Q_OBJECT

public:
    std::vector<bool> flags;
    std::vector<QString> texts;
    std::vector<std::int64_t> ids;
    int numbersCalls = 0;

public slots:
    void setFlag(bool flag) { flags.push_back(flag); }
    void setText(const QString& text) { texts.push_back(text); }
    void setNetwork(QString ssid, std::int64_t id) {
        texts.push_back(ssid);
        ids.push_back(id);
    }
    void setNumbers(qov::test::Numbers) { ++numbersCalls; }
    void setFrozen(bool frozen) { flags.push_back(frozen); }
};

} // namespace qov::test
