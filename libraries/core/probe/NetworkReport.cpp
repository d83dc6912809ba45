/*
 * Parses the scanner's report and builds the request texts. A report has up to three lines: the
 * comma-separated network fields, the known networks and a free line. Missing trailing fields get
 * defaults, while too few leading ones reject the report.
 */
#include "core/probe/NetworkReport.h"

namespace qov::probe {

namespace {

const QString noNetwork = QStringLiteral("QOV-NO-NETWORK");
constexpr std::uint16_t defaultControlPort = 5000;
constexpr std::uint16_t defaultListenPort = 5828;

std::uint16_t port(const QString& field) {
    bool ok = false;
    const ushort value = field.toUShort(&ok, 10);
    // Text that is no number or exceeds 65535 gives 0, so "70000" reads as port 0.
    return ok ? value : 0;
}

bool canCarry(const QString& text) {
    return !text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('\n'));
}

} // namespace

std::optional<NetworkReport> parseNetworkReport(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    const QStringList lines = text.split(QLatin1Char('\n'));
    const QStringList fields = lines.at(0).split(QLatin1Char(','));
    NetworkReport report;
    // Splitting an empty line would give a list holding one empty name, hence the emptiness test.
    if (lines.size() > 1 && !lines.at(1).isEmpty()) {
        report.knownNetworks = lines.at(1).split(QLatin1Char(','));
    }
    if (lines.size() > 2) {
        report.lastLine = lines.at(2);
    }
    // Checked after lines two and three are read, so a report without a network still carries
    // them.
    if (fields.at(0) == noNetwork) {
        return report;
    }
    if (fields.size() < 5) {
        return std::nullopt;
    }
    // Counts fields from 1 and yields an empty string past the end, which lets a five-field line
    // leave fields 9 and 10 empty.
    const auto field = [&fields](int n) {
        return n <= fields.size() ? fields.at(n - 1) : QString();
    };
    report.wifiDirect = field(1) != QLatin1String("W");
    report.ssid = field(2);
    report.ipAddress = field(3);
    report.password = field(4);
    report.channel = field(5);
    // An absent field takes the default port, whereas one that is present but unreadable becomes
    // 0.
    report.controlPort = fields.size() >= 6 ? port(field(6)) : defaultControlPort;
    report.listenPort = fields.size() >= 7 ? port(field(7)) : defaultListenPort;
    if (fields.size() >= 8) {
        bool ok = false;
        const uint value = field(8).toUInt(&ok, 10);
        report.availability = comm::Availability(ok ? value : 0);
    }
    report.macAddress = field(9);
    report.extra = field(10);
    return report;
}

QString reportTextWithoutPassword(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    QStringList fields = lines.first().split(QLatin1Char(','));
    // Four fields suffice here although parsing needs five, so a line too short to parse still has
    // its password masked.
    if (fields.size() >= 4) {
        fields[3] = QStringLiteral("***");
        lines[0] = fields.join(QLatin1Char(','));
    }
    return lines.join(QLatin1Char('\n'));
}

QString wifiDirectRequest(const QString& preference) {
    return QStringLiteral("%1,%2").arg(QStringLiteral("p2pRequest"), preference);
}

QString networkRequest(const QString& ssid, const QString& password) {
    if (!canCarry(ssid) || !canCarry(password)) {
        return {};
    }
    return password.isEmpty() ? ssid : ssid + QLatin1Char(',') + password;
}

QString wifiTestRequest(int channel, int bandwidth, int power, int rate, int mpdu, int packetDelay,
                        int guardInterval, const QString& mac) {
    // Each arg call fills the lowest marker left; the free text goes last, so a percent sign in it
    // is not substituted again.
    return QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8")
        .arg(channel)
        .arg(bandwidth)
        .arg(power)
        .arg(rate)
        .arg(mpdu)
        .arg(packetDelay)
        .arg(guardInterval)
        .arg(mac);
}

QString joinPair(const QString& a, const QString& b) {
    return a.isEmpty() || b.isEmpty() ? QString() : a + QLatin1Char(',') + b;
}

} // namespace qov::probe
