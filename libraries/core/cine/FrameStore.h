#pragma once

// The memory of the cine: every image twice (received and processed) in time order, and
// the frame index over the processed ones. Used from the cine's strand only.

#include "core/cine/FrameIndex.h"
#include "core/cine/StoredImage.h"
#include "core/cine/Types.h"
#include "core/image/Image.h"
#include "core/image/ImageMatch.h"

#include <boost/optional/optional.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace qov::cine {

using FrameEntry = BasicFrameEntry<Image>;
using AddResult = BasicAddResult<Image>;
using FrameImages = BasicFrameImages<Image>;

class FrameStore {
public:
    FrameStore() = default;

    /// Stores the pair and offers the processed image to the index. Throws
    /// std::out_of_range, leaving the store unchanged, when the processed image's stream
    /// is missing from its map.
    boost::optional<AddResult> add(const std::shared_ptr<const Image>& received,
                                   const std::shared_ptr<const Image>& processed);
    void clear();
    /// Drops pairs and frames up to `t`, keeping the pairs of a companion set in front.
    void eraseBefore(std::uint64_t t);

    /// Keeps the newest `seconds`; nothing while the newest time is below that span.
    void trimToSeconds(int seconds);
    /// Drops the oldest pairs until the newest fit within `budget` bytes.
    void trimToBytes(std::uint64_t budget);
    bool holdsSeconds(int seconds) const;
    /// Seconds still missing to hold `seconds`, to the nearest whole second; negative
    /// when more are held; `seconds` itself with fewer than two pairs.
    int remainingSeconds(int seconds) const;
    bool holdsBytes(std::uint64_t count) const noexcept { return bytes_ >= count; }

    std::vector<Image> images(bool unprocessed) const;
    /// Images of the frames wholly inside [start, end], once each, ascending by time.
    std::vector<Image> imagesBetween(bool unprocessed, std::uint64_t start,
                                     std::uint64_t end) const;
    /// Per match in order, the first pair's image with that id and time; misses skipped.
    std::vector<Image> imagesMatching(bool unprocessed,
                                      const std::vector<ImageMatch>& matches) const;
    std::vector<Image> imagesOfContext(bool unprocessed, ContextType context) const;

    std::vector<Frame> frames() const { return index_.frames(); }
    FrameImages frameAt(std::uint64_t t) const { return index_.frameAt(t); }
    bool hasSpectrum() const noexcept { return index_.hasSpectrum(); }

    std::size_t size() const noexcept { return pairs_.size(); }
    std::uint64_t bytes() const noexcept { return bytes_; }
    const std::deque<StoredImage>& pairs() const noexcept { return pairs_; }
    const FrameIndex<Image>& index() const noexcept { return index_; }

private:
    /// The first pair whose received image has that id and time, or null.
    const StoredImage* findPair(const ImageMatch& match) const;

    std::deque<StoredImage> pairs_;
    FrameIndex<Image> index_;
    std::uint64_t bytes_ = 0;
};

} // namespace qov::cine
