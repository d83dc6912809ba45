/*
 * Instantiates the Script reader and finds the selection that covers a control value.
 */
#include "gui/application/Script.h"

#include "gui/application/Decode.h"

QOV_APPLICATION_DECODER(qov::application::Script);

namespace qov::application {

boost::optional<std::size_t> selectionFor(const std::vector<Script>& scripts, double value) {
    for (std::size_t i = 0; i < scripts.size(); ++i) {
        // With ranges 3 to 8 and 8 to 17, both 8 and 20 give index 1.
        const bool last = i + 1 == scripts.size();
        if (scripts[i].from <= value && (last || value < scripts[i].to)) {
            return i;
        }
    }
    return boost::none;
}

} // namespace qov::application
