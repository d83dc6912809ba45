#pragma once

// Shared set-up of the Bluetooth tests: log capture and a link to a scripted peripheral.

#include "core/log/Hub.h"
#include "core/testsupport/EventLoop.h"
#include "gui/bluetooth/fake/FakeStack.h"
#include "gui/bluetooth/services/DataExchange.h"
#include "gui/bluetooth/stack/ControllerPort.h"
#include "gui/bluetooth/stack/ServicePort.h"

#include <QObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace qov::bluetooth::test {

/// Log texts of the levels from error to info while it lives, as "level: text".
struct LogLines {
    std::vector<std::string> lines;
    std::vector<log::Connection> connections;

    LogLines() {
        for (const auto level : {log::Level::error, log::Level::warn, log::Level::info}) {
            const std::string prefix = level == log::Level::error  ? "error: "
                                       : level == log::Level::warn ? "warn: "
                                                                   : "info: ";
            connections.push_back(
                log::connect(level, [this, prefix](const log::Info&,
                                                   const std::shared_ptr<const std::string>& t) {
                    lines.push_back(prefix + *t);
                }));
        }
    }
    /// How many lines start with the text.
    long count(const std::string& start) const {
        return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.compare(0, start.size(), start) == 0;
        });
    }
};

inline QBluetoothUuid uuid16(quint16 id) {
    return QBluetoothUuid(id);
}

/// The data exchange service with all four characteristics.
inline fake::ServiceScript dataExchangeScript() {
    return {DataExchange::uuid(),
            QStringLiteral("data exchange"),
            {{DataExchange::rxUuid(), {}, true},
             {DataExchange::rxAckUuid(), {}, false},
             {DataExchange::txUuid(), {}, false},
             {DataExchange::txAckUuid(), {}, true}}};
}

/// A controller connected to one scripted peripheral, its services discovered.
struct Link {
    fake::Stack stack;
    fake::Peripheral* peripheral;
    QObject owner;
    ControllerPort* controller = nullptr;

    explicit Link(std::vector<fake::ServiceScript> services) {
        peripheral = stack.add(
            fake::deviceInfo(QStringLiteral("00:11:22:33:44:55"), QStringLiteral("QOV-T1")));
        peripheral->services = std::move(services);
        controller = stack.createCentral(peripheral->info, &owner);
        controller->connectToDevice();
        EXPECT_TRUE(qov::test::processUntil(
            [&] { return controller->state() == QLowEnergyController::ConnectedState; }));
        controller->discoverServices();
        EXPECT_TRUE(qov::test::processUntil(
            [&] { return controller->state() == QLowEnergyController::DiscoveredState; }));
    }

    /// A port for the service, its details discovered unless told otherwise.
    ServicePort* port(const QBluetoothUuid& service, bool discover = true) {
        ServicePort* p = controller->createServiceObject(service);
        if (p && discover) {
            p->discoverDetails();
            EXPECT_TRUE(qov::test::processUntil(
                [&] { return p->state() == QLowEnergyService::ServiceDiscovered; }));
        }
        return p;
    }
};

} // namespace qov::bluetooth::test
