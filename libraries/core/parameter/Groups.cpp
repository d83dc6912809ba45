/*
 * Moves groups of related settings between a collection, text maps and typed records. Each group
 * is a record type combined with a prefix, and the templates writeGroup, groupNames and readGroup
 * do the work for whichever pair they are given. The macros below only stamp out named functions
 * for fixed pairs.
 */
#include "core/parameter/Groups.h"

#include "core/parameter/Prefix.h"

namespace qov::parameter {

// MapSettings is written four times, for color, strain, needle and vibro; only the prefix tells
// these groups apart in the one output map. The needle and biopsy geometries have readers below
// but are not written here.
Map processingParameterText(const Collection& collection) {
    Map out;
    writeGroup<prescan::Metrics>(collection, out, prefix::color());
    writeGroup<prescan::ROI>(collection, out, prefix::color());
    writeGroup<MapSettings>(collection, out, prefix::color());
    writeGroup<prescan::Metrics>(collection, out, prefix::strain());
    writeGroup<prescan::ROI>(collection, out, prefix::strain());
    writeGroup<MapSettings>(collection, out, prefix::strain());
    writeGroup<MapSettings>(collection, out, prefix::needle());
    writeGroup<MapSettings>(collection, out, prefix::vibro());
    writeGroup<CompoundSettings>(collection, out, prefix::compound());
    return out;
}

// The fixed instances, one line each: (name, record, prefix).
#define QOV_GROUP_NAMES(function, R, prefixName)                                                   \
    std::vector<std::string> function() {                                                          \
        return groupNames<R>(prefix::prefixName());                                                \
    }
// The last argument is the name of a function in the prefix namespace. For example, readColorRoi
// with prescan::ROI and color becomes a function that returns readGroup<prescan::ROI>(map,
// prefix::color()).
#define QOV_GROUP_READER(function, R, prefixName)                                                  \
    boost::optional<R> function(const Map& map) {                                                  \
        return readGroup<R>(map, prefix::prefixName());                                            \
    }

// These nine pairs are the same ones that processingParameterText writes, so a group added to one
// usually belongs in the other. The lines take no semicolon because each expands to a complete
// function body.
QOV_GROUP_NAMES(colorMetricsNames, prescan::Metrics, color)
QOV_GROUP_NAMES(colorRoiNames, prescan::ROI, color)
QOV_GROUP_NAMES(colorMapNames, MapSettings, color)
QOV_GROUP_NAMES(needleMapNames, MapSettings, needle)
QOV_GROUP_NAMES(vibroMapNames, MapSettings, vibro)
QOV_GROUP_NAMES(strainMetricsNames, prescan::Metrics, strain)
QOV_GROUP_NAMES(strainRoiNames, prescan::ROI, strain)
QOV_GROUP_NAMES(strainMapNames, MapSettings, strain)
QOV_GROUP_NAMES(compoundNames, CompoundSettings, compound)

QOV_GROUP_READER(readColorMetrics, prescan::Metrics, color)
QOV_GROUP_READER(readColorRoi, prescan::ROI, color)
QOV_GROUP_READER(readColorMap, MapSettings, color)
QOV_GROUP_READER(readNeedleMap, MapSettings, needle)
QOV_GROUP_READER(readVibroMap, MapSettings, vibro)
QOV_GROUP_READER(readStrainMetrics, prescan::Metrics, strain)
QOV_GROUP_READER(readStrainRoi, prescan::ROI, strain)
QOV_GROUP_READER(readStrainMap, MapSettings, strain)
QOV_GROUP_READER(readNeedleGeometry, NeedleGeometry, needle)
QOV_GROUP_READER(readBiopsyGeometry, BiopsyGeometry, biopsy)
QOV_GROUP_READER(readCompound, CompoundSettings, compound)

#undef QOV_GROUP_NAMES
#undef QOV_GROUP_READER

} // namespace qov::parameter
