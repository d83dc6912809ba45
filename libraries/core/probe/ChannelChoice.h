#pragma once

#include <QString>

namespace qov::probe {

/// Whether a Wi-Fi channel choice ("pref2", "pref5" or a channel number) lies in the
/// 2.4 GHz band: "pref2" and the channels 1 to 14.
bool is24GHzChoice(const QString& choice);

} // namespace qov::probe
