#pragma once

// A scanner behind the loopback peer: answers every command the driver sends the way a
// scanner would (acknowledgements, records, software check), keeps memory blocks (writes
// stored, sizes and reads served from them) and lets a test replace any answer.

#include "tools/peer/ScannerPeer.h"

#include "core/enums/types/CommEnums.h"
#include "core/enums/types/DriverEnums.h"
#include "core/parameter/Map.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace qov::peer {

class ScannerModel {
public:
    /// The five records of a "set script" request, decoded as a scanner reads them.
    struct Upload {
        Probe probe;
        UserControlsCalc userControls;
        sequence::Script script;
        sequence::Sequences sequences;
        parameter::Map parameters;
    };

    ScannerModel();

    /// The last upload that decoded; a request that does not is answered with the
    /// decoder's error text and not kept.
    std::shared_ptr<const Upload> lastUpload() const;

    /// Every later request of `command` is answered with these payloads.
    void answer(comm::Command command, std::vector<Bytes> payloads);
    /// Every later request of `command` is answered by `answer` (raw packets to send).
    void answerWith(comm::Command command, ScannerPeer::Script answer);
    void preload(driver::Block block, Bytes bytes);
    Bytes block(driver::Block block) const;

    /// The peer's script; it keeps the model's state alive.
    ScannerPeer::Script script() const;

    /// A packet the scanner sends unasked.
    static Bytes unasked(comm::Command command, const std::vector<Bytes>& payloads,
                         std::int32_t argument = 0);
    static Bytes text(const std::string& text);

private:
    struct State;
    std::shared_ptr<State> state;
};

} // namespace qov::peer
