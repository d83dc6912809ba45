#pragma once

// The payloads of the "set script" request: the five records that program a scanner for
// one imaging mode, packed in the order the scanner reads them (probe, user controls,
// script, sequences, parameter map), which differs from the order of the arguments.

#include "core/parameter/Map.h"
#include "core/parameter/UserControlsCalc.h"
#include "core/probe/Probe.h"
#include "core/sequence/Script.h"
#include "core/sequence/Sequences.h"
#include "core/wire/Builder.h"

#include <memory>
#include <vector>

namespace qov::comm {

/// The text for the first absent input in argument order ("No script loaded", "No
/// sequences loaded", "No probe loaded", "No user gain loaded", "No parameters loaded"), or
/// null when all five are there.
const char* missingUploadInput(const sequence::Script* script, const sequence::Sequences* sequences,
                               const Probe* probe, const UserControlsCalc* userControls,
                               const parameter::Map* parameters);

/// Checks the inputs first (an absent one throws std::runtime_error with its text before
/// any builder is touched), grows `builders` to at least six and packs the payloads into
/// builders 1 to 5; builder 0 is left for the command message. A converter error
/// propagates and leaves the builder that failed without a message, so nothing may be sent.
void packScriptUpload(const std::shared_ptr<const sequence::Script>& script,
                      const std::shared_ptr<const sequence::Sequences>& sequences,
                      const std::shared_ptr<const Probe>& probe,
                      const std::shared_ptr<const UserControlsCalc>& userControls,
                      const std::shared_ptr<const parameter::Map>& parameters,
                      std::vector<Builder>& builders);

} // namespace qov::comm
