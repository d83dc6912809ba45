#pragma once

#include "core/image/ImageInfo.h"

#include <boost/optional/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace qov {

/// The description of every stream, by stream key in ascending order; `at` throws
/// std::out_of_range for a key that is absent. Immutable once published.
class InfoMap : public std::map<std::uint32_t, ImageInfo> {
public:
    using Base = std::map<std::uint32_t, ImageInfo>;
    using Entry = Base::value_type;
    using Base::map;

    static std::shared_ptr<const InfoMap> make(Base map);

    /// Entries whose data type belongs to `context`.
    std::size_t count(ContextType context) const;
    /// Whether the entries of `context` changed shape: another number of them, a key that
    /// `other` lacks, or another size under the same key.
    bool differs(const InfoMap& other, ContextType context) const;

    /// The first spectrum entry, or null.
    const Entry* firstWithIndex() const;
    /// The first entry of that type, or null.
    const Entry* findType(DataType type) const;
    /// The first entry of that context, or null.
    const Entry* findContext(ContextType context) const;
    const Entry* contextStream(ContextType context) const { return findContext(context); }

    /// The unsteered stream of a compound set: see centre().
    bool hasCenterFrame() const;
    /// Throw std::runtime_error when there is no centre.
    const ImageInfo& centerFrame() const;
    std::uint32_t centerStream() const;

private:
    /// The centre entry; none when two unsteered candidates make it ambiguous.
    const Entry* centre() const;
};

/// As the members, null for a null map.
const InfoMap::Entry* findType(const std::shared_ptr<const InfoMap>& map, DataType type);
const InfoMap::Entry* findContext(const std::shared_ptr<const InfoMap>& map, ContextType context);

/// Same keys with equal descriptions, in order.
bool operator==(const InfoMap& a, const InfoMap& b);
bool operator!=(const InfoMap& a, const InfoMap& b);

} // namespace qov
