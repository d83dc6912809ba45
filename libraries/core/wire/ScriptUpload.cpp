/*
 * Packs the five inputs of a script upload into fixed builder slots, after a check on plain
 * pointers that names one missing input at a time and can also be called on its own.
 */
#include "core/wire/ScriptUpload.h"

#include "core/wire/Convert.h"

#include <stdexcept>

namespace qov::comm {

const char* missingUploadInput(const sequence::Script* script, const sequence::Sequences* sequences,
                               const Probe* probe, const UserControlsCalc* userControls,
                               const parameter::Map* parameters) {
    if (!script) {
        return "No script loaded";
    }
    if (!sequences) {
        return "No sequences loaded";
    }
    if (!probe) {
        return "No probe loaded";
    }
    if (!userControls) {
        return "No user gain loaded";
    }
    if (!parameters) {
        return "No parameters loaded";
    }
    return nullptr;
}

void packScriptUpload(const std::shared_ptr<const sequence::Script>& script,
                      const std::shared_ptr<const sequence::Sequences>& sequences,
                      const std::shared_ptr<const Probe>& probe,
                      const std::shared_ptr<const UserControlsCalc>& userControls,
                      const std::shared_ptr<const parameter::Map>& parameters,
                      std::vector<Builder>& builders) {
    if (const char* missing = missingUploadInput(script.get(), sequences.get(), probe.get(),
                                                 userControls.get(), parameters.get())) {
        throw std::runtime_error(missing);
    }
    // Grows only: two builders become six, while eight stay eight and builders 6 and 7 keep what
    // they held.
    if (builders.size() < 6) {
        builders.resize(6);
    }
    // Each pack clears its own builder first. If the script fails to convert, builders 1 and 2
    // already hold the new payloads, and 4 and 5 still hold their earlier contents.
    pack(*probe, builders[1]);
    pack(*userControls, builders[2]);
    pack(*script, builders[3]);
    pack(*sequences, builders[4]);
    pack(*parameters, builders[5]);
}

} // namespace qov::comm
