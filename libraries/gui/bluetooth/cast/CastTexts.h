#pragma once

// What a cast device reports and is given: its firmware versions, the network it joins to
// follow a scanner, and the network and download of a firmware update; the texts written
// to the cast and their readers. Fields are comma-separated without escaping.

#include "core/probe/Network.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace qov::cast {

struct Versions {
    QString castVersion;
    QString probe32Version;
    QString probe64Version;

    bool operator==(const Versions& o) const {
        return castVersion == o.castVersion && probe32Version == o.probe32Version &&
               probe64Version == o.probe64Version;
    }
};

struct UpdateNetwork {
    QString ssid;
    QString password;
    /// The firmware download address.
    QString url;
    /// 32 hexadecimal digits.
    QString md5;
};

/// "W" or "P" (Wi-Fi Direct), ssid, password, IP address and listen port.
QString listenNetworkText(const probe::Network& network);
/// "ssid,password,md5", a line feed, then the URL.
QString updateNetworkText(const UpdateNetwork& update);

/// Takes the versions a cast reports, "cast[,probe32[,probe64]]": the fields present replace
/// the kept ones.
void readVersions(const QString& text, Versions& versions);
/// The networks a cast knows, comma-separated.
QStringList readKnownNetworks(const QString& text);

std::optional<probe::Network> parseListenNetwork(const QString& text);
std::optional<UpdateNetwork> parseUpdateNetwork(const QString& text);

/// A firmware download that may be handed on: an https URL with a host and an MD5 of 32
/// hexadecimal digits.
bool isValidUpdateSource(const QString& url, const QString& md5);
/// A network name or password that the texts can carry: no comma and no line feed.
bool canTravel(const QString& field);

} // namespace qov::cast

Q_DECLARE_METATYPE(qov::cast::Versions)
