#pragma once

namespace qov::probe {

/// Registers, once, the types that the probe connection objects' signals carry, under the
/// names their signals spell ("probe::Network", "probe::ConnectFor", "probe::Status",
/// "probe::DesiredWifi", "comm::Availability", "qov::ShutdownInfo" and the Bluetooth area's types).
void registerProbeTypes();

} // namespace qov::probe
