// The only place where the acoustic data file's codec is instantiated.

#include "gui/acoustic/Data.h"

#include "core/metaqt/QtCodec.h"

#include <yaml-cpp/yaml.h>

QOV_META_INSTANTIATE_RECORD(qov::acoustic::Data);

namespace qov::acoustic {

Data decodeData(const YAML::Node& root, meta::Walker<Data>* walker) {
    Data data;
    meta::decodeRecord(data, root, walker);
    return data;
}

} // namespace qov::acoustic
