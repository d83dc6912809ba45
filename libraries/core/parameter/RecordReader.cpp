/*
 * Reads a single parameter by path as a number, quantity or flag, through one template that builds
 * the name, asks the reader and converts.
 */
#include "core/parameter/RecordReader.h"

namespace qov::parameter {

namespace {

template <class T>
bool readByPath(T& out, const Path& path, const boost::optional<UnitType>& unit,
                const ValueReader& reader) {
    const OptionalValue value = reader(pathName(path));
    // Index 0 means no value: `out` keeps what the caller put there, so a preset default survives.
    if (value.index() == 0) {
        return false;
    }
    detail::convertValue(out, value, unit);
    return true;
}

} // namespace

bool getByPath(double& out, const Path& path, const boost::optional<UnitType>& unit,
               const ValueReader& reader) {
    return readByPath(out, path, unit, reader);
}

bool getQuantityByPath(Quantity& out, const Path& path, const ValueReader& reader) {
    return readByPath(out, path, boost::none, reader);
}

bool getFlagByPath(bool& out, const Path& path, const ValueReader& reader) {
    return readByPath(out, path, boost::none, reader);
}

} // namespace qov::parameter
