/*
 * Keeps images as pairs of a received and a processed form, ordered by the received time, beside a
 * frame index fed with the processed images and a running byte total. add, clear and eraseBefore
 * change all three together; the two trims only work out a time and leave the dropping to
 * eraseBefore. Queries read the pairs directly, or take frames from the index and find the pair
 * behind each of their images.
 */
#include "core/cine/FrameStore.h"

#include <algorithm>
#include <set>
#include <utility>

namespace qov::cine {

namespace {

constexpr std::uint64_t nanosPerSecond = 1000000000;

std::uint64_t timeOf(const StoredImage& pair) noexcept {
    return pair.received->time();
}

// Zero and negative lengths give 0, since a negative number cast to unsigned would become a huge
// span.
std::uint64_t spanOf(int seconds) noexcept {
    return seconds <= 0 ? 0 : static_cast<std::uint64_t>(seconds) * nanosPerSecond;
}

bool matches(const ImageMatch& match, const std::shared_ptr<const Image>& image) noexcept {
    return isMatch(match, *image);
}

} // namespace

boost::optional<AddResult> FrameStore::add(const std::shared_ptr<const Image>& received,
                                           const std::shared_ptr<const Image>& processed) {
    processed->info(); // an unknown stream throws here, before anything changes
    const std::uint64_t time = received->time();
    // Images nearly always arrive in time order: the back is the place to try first.
    const auto position =
        pairs_.empty() || timeOf(pairs_.back()) <= time
            ? pairs_.end()
            : std::partition_point(pairs_.begin(), pairs_.end(), [time](const StoredImage& pair) {
                  return timeOf(pair) <= time;
              });
    // Inserting invalidates iterators, so the place is kept as an offset, needed for the byte
    // count and for taking the pair out again when the index throws.
    const auto offset = position - pairs_.begin();
    pairs_.insert(position, StoredImage{received, processed});
    try {
        auto result = index_.add(*processed);
        bytes_ += pairs_[static_cast<std::size_t>(offset)].bytes();
        return result;
    } catch (...) {
        pairs_.erase(pairs_.begin() + offset);
        throw;
    }
}

void FrameStore::clear() {
    pairs_.clear();
    index_.clear();
    bytes_ = 0;
}

void FrameStore::eraseBefore(std::uint64_t t) {
    // The index goes first, as the set it retains is known only once its old frames are gone.
    index_.eraseBefore(t);
    // Trims erase a few pairs at the front: walking from there costs only what goes.
    auto end = pairs_.begin();
    while (end != pairs_.end() && timeOf(*end) <= t) {
        ++end;
    }
    std::vector<StoredImage> kept;
    if (const auto retained = index_.retainedSet()) {
        for (auto pair = pairs_.begin(); pair != end; ++pair) {
            const bool inSet =
                std::any_of(retained->begin(), retained->end(), [&](const Image& image) {
                    return matches(toMatch(image), pair->received);
                });
            if (inSet) {
                kept.push_back(*pair);
            }
        }
    }
    for (auto pair = pairs_.begin(); pair != end; ++pair) {
        bytes_ -= pair->bytes();
    }
    pairs_.erase(pairs_.begin(), end);
    // Pushed in reverse, so the kept pairs regain their old order in front of the later ones;
    // their bytes, taken off above, are counted again.
    for (auto pair = kept.rbegin(); pair != kept.rend(); ++pair) {
        bytes_ += pair->bytes();
        pairs_.push_front(std::move(*pair));
    }
}

void FrameStore::trimToSeconds(int seconds) {
    if (pairs_.size() < 2) {
        return;
    }
    const std::uint64_t newest = timeOf(pairs_.back());
    const std::uint64_t span = spanOf(seconds);
    // A clock that started less than the span ago has nothing old enough to drop.
    if (newest < span) {
        return;
    }
    // With the newest image at 12 s and a span of 5 s, images up to and including 7 s go, except a
    // retained set.
    eraseBefore(newest - span);
}

void FrameStore::trimToBytes(std::uint64_t budget) {
    if (bytes_ <= budget) {
        return;
    }
    // The newest pairs that fit start after the last pair whose suffix exceeds the budget;
    // walking from the oldest with the running total finds it without touching the rest.
    std::uint64_t suffix = bytes_;
    std::size_t last = 0;
    // Take pairs of 40, 30 and 30 bytes and a budget of 50: without the first, 60 remain, so last
    // moves to 1; without the second, 30 remain and the loop ends. eraseBefore then drops the
    // first two. The bound keeps last on a real pair, so a newest pair that alone exceeds the
    // budget is dropped as well.
    while (last + 1 < pairs_.size() && suffix - pairs_[last].bytes() > budget) {
        suffix -= pairs_[last].bytes();
        ++last;
    }
    eraseBefore(timeOf(pairs_[last]));
}

bool FrameStore::holdsSeconds(int seconds) const {
    if (pairs_.size() < 2) {
        return false;
    }
    return timeOf(pairs_.back()) - timeOf(pairs_.front()) >= spanOf(seconds);
}

int FrameStore::remainingSeconds(int seconds) const {
    if (pairs_.size() < 2) {
        return seconds;
    }
    const auto oldest = static_cast<std::int64_t>(timeOf(pairs_.front()));
    const auto newest = static_cast<std::int64_t>(timeOf(pairs_.back()));
    const std::int64_t d =
        oldest + static_cast<std::int64_t>(seconds) * static_cast<std::int64_t>(nanosPerSecond) -
        newest;
    constexpr std::int64_t half = nanosPerSecond / 2;
    // Rounds to the nearest second, halves away from zero: with 5 s asked and 2.4 s held, 2.6 s
    // remain and the result is 3. Less than half a second gives 0.
    return static_cast<int>((d >= 0 ? d + half : d - half) /
                            static_cast<std::int64_t>(nanosPerSecond));
}

std::vector<Image> FrameStore::images(bool unprocessed) const {
    std::vector<Image> result;
    result.reserve(pairs_.size());
    for (const auto& pair : pairs_) {
        result.push_back(*pair.get(unprocessed));
    }
    return result;
}

const StoredImage* FrameStore::findPair(const ImageMatch& match) const {
    const auto first =
        std::partition_point(pairs_.begin(), pairs_.end(),
                             [&](const StoredImage& pair) { return timeOf(pair) < match.time; });
    for (auto pair = first; pair != pairs_.end() && timeOf(*pair) == match.time; ++pair) {
        if (matches(match, pair->received)) {
            return &*pair;
        }
    }
    return nullptr;
}

std::vector<Image> FrameStore::imagesBetween(bool unprocessed, std::uint64_t start,
                                             std::uint64_t end) const {
    std::vector<Image> result;
    // The same set or sweep may be shown with several frames; this lets each of its images in only
    // once.
    std::set<std::pair<std::uint32_t, std::uint64_t>> taken;
    const auto take = [&](const Image& image) {
        const StoredImage* pair = findPair(toMatch(image));
        if (pair && taken.emplace(image.hardwareId(), image.time()).second) {
            result.push_back(*pair->get(unprocessed));
        }
    };
    for (const Frame& frame : frames()) {
        // A frame must lie wholly within the bounds: for 10 to 30, a frame from 25 to 40 is left
        // out.
        if (frame.start < start || frame.end > end) {
            continue;
        }
        const FrameImages shown = frameAt(frame.start);
        if (shown.images) {
            // Unlike the strips below, these are not held to the bounds: a spectrum frame may
            // bring along a B/Color set from before start.
            for (const Image& image : *shown.images) {
                take(image);
            }
        }
        if (shown.sweep) {
            for (const Image& strip : *shown.sweep) {
                if (strip.time() >= start && strip.time() <= end) {
                    take(strip);
                }
            }
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const Image& a, const Image& b) { return a.time() < b.time(); });
    return result;
}

// Results follow the order of matchList, not time; a match that finds no pair is skipped.
std::vector<Image> FrameStore::imagesMatching(bool unprocessed,
                                              const std::vector<ImageMatch>& matchList) const {
    std::vector<Image> result;
    for (const ImageMatch& match : matchList) {
        if (unprocessed) {
            // Pairs are ordered by their received image's time.
            if (const StoredImage* pair = findPair(match)) {
                result.push_back(*pair->received);
            }
            continue;
        }
        // The pairs are not ordered by processed time, so this searches from the front and takes
        // the first match.
        const auto pair =
            std::find_if(pairs_.begin(), pairs_.end(), [&](const StoredImage& stored) {
                return matches(match, stored.get(unprocessed));
            });
        if (pair != pairs_.end()) {
            result.push_back(*pair->get(unprocessed));
        }
    }
    return result;
}

std::vector<Image> FrameStore::imagesOfContext(bool unprocessed, ContextType context) const {
    std::vector<Image> result;
    for (const auto& pair : pairs_) {
        const auto& image = pair.get(unprocessed);
        // An image without a context equals none of them and is left out.
        if (image->info().layer() == context) {
            result.push_back(*image);
        }
    }
    return result;
}

} // namespace qov::cine
