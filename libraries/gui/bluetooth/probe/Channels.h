#pragma once

// The Wi-Fi channel settings a user can pick for a scanner's own network, and the
// country code of the phone's locale.

#include "core/probe/ChannelChoice.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace qov::bluetooth {

/// A channel choice: key ("pref2", "pref5" or a channel number) and display text.
using ChannelChoice = std::pair<QString, QString>;
/// Answers whether the phone supports the 5 GHz band.
using BandQuery = std::function<bool()>;

using probe::is24GHzChoice;

/// The choices offered for the country, asking `supports5GHz` (or, when it is empty,
/// `phoneSupports5GHz`) about the phone.
std::vector<ChannelChoice> channelChoices(const QString& countryCode,
                                          const BandQuery& supports5GHz = {});

/// The country part of the system locale's name ("en_US" gives "US"); empty when the
/// name has no such part.
QString countryCode();
/// The same rule for a given locale name.
QString countryCodeOf(const QString& localeName);

/// Whether the phone supports the 5 GHz band, as the host services answer (the Linux
/// stand-in: no).
bool phoneSupports5GHz();

} // namespace qov::bluetooth
