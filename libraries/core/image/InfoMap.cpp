/*
 * Answers questions about a set of stream descriptions keyed by stream id: which stream has a
 * given type or context, whether two sets differ for a context, and which stream is the centre.
 * The lookups return pointers to entries inside the map, or null for no match, so the map has to
 * outlive them. The centre queries rest on one search, and those that return a value throw when it
 * finds none.
 */
#include "core/image/InfoMap.h"

#include "core/image/Context.h"
#include "core/meta/Errors.h"

#include <algorithm>
#include <utility>

namespace qov {

namespace {

bool inContext(const ImageInfo& info, ContextType context) {
    return contextOf(info.type) == context;
}

bool isCentreCandidate(DataType type) {
    return type == DataType::bPreScan || type == DataType::i || type == DataType::q ||
           type == DataType::iq;
}

// Judges by the first line alone and by exact equality; a stream without line entries does not
// count as unsteered.
bool startsUnsteered(const ImageInfo& info) {
    return !info.lines.empty() && info.lines.front().angle == 0.0;
}

} // namespace

std::shared_ptr<const InfoMap> InfoMap::make(Base map) {
    auto made = std::make_shared<InfoMap>();
    made->Base::operator=(std::move(map));
    return made;
}

std::size_t InfoMap::count(ContextType context) const {
    return static_cast<std::size_t>(std::count_if(begin(), end(), [context](const Entry& entry) {
        return inContext(entry.second, context);
    }));
}

bool InfoMap::differs(const InfoMap& other, ContextType context) const {
    if (count(context) != other.count(context)) {
        return true;
    }
    // This loop walks only this map, so the count test above is what notices a stream that just
    // the other one has, as with keys 1 against 1 and 2. Of each description only the size is
    // compared.
    for (const auto& [key, info] : *this) {
        if (!inContext(info, context)) {
            continue;
        }
        const auto found = other.find(key);
        if (found == other.end() || found->second.size != info.size) {
            return true;
        }
    }
    return false;
}

const InfoMap::Entry* InfoMap::firstWithIndex() const {
    // An mPreScan stream qualifies as well as a pwSpectrum one, since both belong to this context;
    // the first in map order is taken.
    return findContext(ContextType::spectrum);
}

const InfoMap::Entry* InfoMap::findType(DataType type) const {
    const auto found = std::find_if(
        begin(), end(), [type](const Entry& entry) { return entry.second.type == type; });
    return found == end() ? nullptr : &*found;
}

const InfoMap::Entry* InfoMap::findContext(ContextType context) const {
    const auto found = std::find_if(
        begin(), end(), [context](const Entry& entry) { return inContext(entry.second, context); });
    return found == end() ? nullptr : &*found;
}

// The first candidate stands until an unsteered one replaces it. First-line angles of -10, 0, 10
// pick the second stream, 5, 10 keep the first, and 0, 0 give null.
const InfoMap::Entry* InfoMap::centre() const {
    const Entry* centre = nullptr;
    for (const Entry& entry : *this) {
        if (!isCentreCandidate(entry.second.type)) {
            continue;
        }
        if (!centre) {
            centre = &entry;
            continue;
        }
        if (!startsUnsteered(entry.second)) {
            continue;
        }
        if (startsUnsteered(centre->second)) {
            return nullptr; // two unsteered streams: no way to tell which is the centre
        }
        centre = &entry;
    }
    return centre;
}

bool InfoMap::hasCenterFrame() const {
    return centre() != nullptr;
}

const ImageInfo& InfoMap::centerFrame() const {
    const Entry* found = centre();
    if (!found) {
        // Thrown both for no candidate and for two unsteered ones; hasCenterFrame tells
        // beforehand.
        throw makeRuntimeError("Cannot find center frame for info with: ", size());
    }
    return found->second;
}

std::uint32_t InfoMap::centerStream() const {
    const Entry* found = centre();
    if (!found) {
        throw makeRuntimeError("Cannot find center stream for info with: ", size());
    }
    return found->first;
}

const InfoMap::Entry* findType(const std::shared_ptr<const InfoMap>& map, DataType type) {
    return map ? map->findType(type) : nullptr;
}

const InfoMap::Entry* findContext(const std::shared_ptr<const InfoMap>& map, ContextType context) {
    return map ? map->findContext(context) : nullptr;
}

bool operator==(const InfoMap& a, const InfoMap& b) {
    // The casts select the base map's comparison; without them this operator would call itself
    // without end.
    return static_cast<const InfoMap::Base&>(a) == static_cast<const InfoMap::Base&>(b);
}

bool operator!=(const InfoMap& a, const InfoMap& b) {
    return !(a == b);
}

} // namespace qov
