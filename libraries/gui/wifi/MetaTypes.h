#pragma once

namespace qov::wifi {

/// Registers the types that the Wi-Fi objects' signals carry under their signal names
/// ("std::int64_t", "std::uint16_t", "probe::Network", "probe::ConnectFor",
/// "qov::StatusInfo"); once, any thread.
void registerTypes();

} // namespace qov::wifi
