/*
 * Looks up a packet header's command and info bytes in a constant table and returns the matching
 * action, or none.
 */
#include "gui/bluetooth/cast/CastPacket.h"

#include "core/enums/types/CommEnums.h"

namespace qov::bluetooth {

namespace {

using comm::BleCmd;
using comm::BleInfo;

struct Entry {
    BleCmd cmd;
    BleInfo info;
    CastAction action;
};

// Both fields decide: networkInfo in a response completes the handshake, but in a notify it only
// refreshes the list.
constexpr Entry actions[] = {
    {BleCmd::request, BleInfo::publicKeyApp, CastAction::sendPublicKey},
    {BleCmd::response, BleInfo::aesKey, CastAction::takeAesKey},
    {BleCmd::response, BleInfo::fwRev, CastAction::takeVersions},
    {BleCmd::response, BleInfo::networkInfo, CastAction::takeKnownNetworks},
    {BleCmd::networkReconfig, BleInfo::ssid, CastAction::passwordNeeded},
    {BleCmd::notify, BleInfo::networkInfo, CastAction::refreshKnownNetworks},
};

} // namespace

CastAction castAction(const comm::BleHeader& header) {
    for (const Entry& entry : actions) {
        // The enumerators are narrowed to bytes for comparison, so unknown header values simply
        // match no row.
        if (header.cmd == static_cast<std::uint8_t>(entry.cmd) &&
            header.info == static_cast<std::uint8_t>(entry.info)) {
            return entry.action;
        }
    }
    return CastAction::none;
}

} // namespace qov::bluetooth
