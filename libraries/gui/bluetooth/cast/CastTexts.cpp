/*
 * Writes and reads the comma-separated texts exchanged with a cast device. Since nothing is
 * escaped, a comma inside a field shifts all later ones, so names and passwords need canTravel
 * before they are written.
 */
#include "gui/bluetooth/cast/CastTexts.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace qov::cast {

QString listenNetworkText(const probe::Network& network) {
    // One arg call fills all markers in a single pass, so an ssid containing "%3" stays as it is.
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(network.wifiDirect ? QStringLiteral("P") : QStringLiteral("W"), network.ssid,
             network.password, network.ipAddress, QString::number(network.listenPort));
}

QString updateNetworkText(const UpdateNetwork& update) {
    return QStringLiteral("%1,%2,%3\n%4").arg(update.ssid, update.password, update.md5, update.url);
}

void readVersions(const QString& text, Versions& versions) {
    const QStringList parts = text.split(QLatin1Char(','));
    // Splitting an empty text still yields one empty field, so this index is valid and the cast
    // version becomes empty. "1.2,3.4" sets two versions and keeps the old probe64 one.
    versions.castVersion = parts.at(0);
    if (parts.size() > 1) {
        versions.probe32Version = parts.at(1);
    }
    if (parts.size() > 2) {
        versions.probe64Version = parts.at(2);
    }
}

QStringList readKnownNetworks(const QString& text) {
    return text.split(QLatin1Char(','));
}

std::optional<probe::Network> parseListenNetwork(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    // Fields beyond the fifth are ignored.
    if (fields.size() < 5) {
        return std::nullopt;
    }
    bool ok = false;
    // Fails for text that is not a number, for negative values and for anything above 65535.
    const ushort port = fields.at(4).toUShort(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    probe::Network network;
    // Any first field other than "W" counts as Wi-Fi Direct.
    network.wifiDirect = fields.at(0) != QLatin1String("W");
    network.ssid = fields.at(1);
    network.password = fields.at(2);
    network.ipAddress = fields.at(3);
    network.listenPort = port;
    return network;
}

std::optional<UpdateNetwork> parseUpdateNetwork(const QString& text) {
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() < 2) {
        return std::nullopt;
    }
    const QStringList fields = lines.at(0).split(QLatin1Char(','));
    if (fields.size() < 3) {
        return std::nullopt;
    }
    // The text puts the checksum before the URL, while the struct has the URL first, so the order
    // changes here.
    return UpdateNetwork{fields.at(0), fields.at(1), lines.at(1), fields.at(2)};
}

bool isValidUpdateSource(const QString& url, const QString& md5) {
    // The whole text: "$" alone would let a final line feed through.
    static const QRegularExpression hex32(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9A-Fa-f]{32}")));
    // Strict mode refuses a malformed URL instead of repairing it.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") &&
           !parsed.host().isEmpty() && hex32.match(md5).hasMatch();
}

// With the ssid "Home,2G" a listen text would have six fields, and "2G" would be read as the
// password.
bool canTravel(const QString& field) {
    return !field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('\n'));
}

} // namespace qov::cast
