/*
 * Decodes the needle catalogue from YAML through the fields declared for Needle, passing the
 * optional walker on to the decoder.
 */
#include "gui/workflow/Needle.h"

#include "core/metaqt/QtCodec.h"

#include <yaml-cpp/yaml.h>

namespace qov::workflow {

std::vector<Needle> parseNeedles(const YAML::Node& node,
                                 meta::Walker<std::vector<Needle>>* walker) {
    std::vector<Needle> needles;
    meta::decodeValue(needles, node, boost::none, walker);
    return needles;
}

} // namespace qov::workflow
