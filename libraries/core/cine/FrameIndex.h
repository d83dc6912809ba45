#pragma once

// Grouping of images into what the user sees as cine frames, written once over the image
// type: the cine runs it on Image, capture image creation on LoadedImage. The image type
// gives info(), infoMap(), streamId(), time() and hardwareId().
//
// B/Color images of all streams of one acquisition form a set and a frame; spectrum
// strips form sweeps, from which a frame is cut whenever the sweep has advanced more than
// a sixtieth of a second past the last frame; vibro images form sets that make no frame.

#include "core/cine/Frame.h"
#include "core/image/InfoMap.h"

#include <boost/optional/optional.hpp>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace qov::cine {

template <class T>
using SetOf = std::shared_ptr<const std::vector<T>>;

/// A frame made from a B/Color set, or from a spectrum sweep (no set).
template <class T>
struct BasicFrameEntry {
    SetOf<T> images;
    Frame frame;
};

/// What an added image completed: the set or sweep to show live and its frame.
template <class T>
struct BasicAddResult {
    SetOf<T> images;
    Frame frame;
    ContextType context = ContextType::bColor;
};

/// What is shown for one frame; all empty when there is no such frame.
template <class T>
struct BasicFrameImages {
    SetOf<T> images;
    SetOf<T> sweep;
    Frame frame;
};

/// Images more than this far past the last frame cut a new spectrum frame (ns).
inline constexpr std::uint64_t spectrumFrameGap = 16666665;

/// The times of the first and the last image of a set; {0, 0} for none.
template <class T>
Frame timeRange(const std::vector<T>& set) {
    return set.empty() ? Frame{} : Frame{set.front().time(), set.back().time()};
}

/// Offers `image` to a group collecting one image per stream of `context`; true when the
/// group is complete. A repeated stream restarts the group after its older image and the
/// overlay that followed it. The image's stream must be in its own map.
template <class T>
bool addToGroup(std::vector<T>& group, const T& image, ContextType context) {
    const std::size_t n = image.infoMap()->count(context);
    if (n == 1) {
        group.assign(1, image);
        return true;
    }
    if (group.empty()) {
        group.push_back(image);
        return false;
    }
    if (group.front().infoMap()->differs(*image.infoMap(), context)) {
        group.assign(1, image);
        return false;
    }
    const auto key = image.streamId();
    const auto same = std::find_if(group.begin(), group.end(),
                                   [key](const T& member) { return member.streamId() == key; });
    if (same != group.end()) {
        auto last = std::next(same);
        if (last != group.end() && (last->info().isColor() || last->info().isStrain())) {
            ++last;
        }
        group.erase(group.begin(), last);
    }
    group.push_back(image);
    return group.size() == n;
}

/// Whether `image` extends `sweep`: same stream description and a later hardware id.
template <class T>
bool continuesSweep(const std::vector<T>& sweep, const T& image) {
    return sweep.empty() ||
           (sweep.back().info() == image.info() && sweep.back().hardwareId() < image.hardwareId());
}

template <class T>
class FrameIndex {
public:
    using Set = SetOf<T>;
    using Entry = BasicFrameEntry<T>;
    using Added = BasicAddResult<T>;
    using Images = BasicFrameImages<T>;

    /// Throws std::out_of_range, leaving the index unchanged, when the image's stream is
    /// missing from its map. Nothing for images without a context.
    boost::optional<Added> add(const T& image) {
        const auto context = image.info().layer();
        if (!context) {
            return boost::none;
        }
        switch (*context) {
        case ContextType::bColor: {
            auto added = addToSet(bColorGroup_, image, ContextType::bColor);
            if (added) {
                entries_.push_back(Entry{added->images, added->frame});
            }
            return added;
        }
        case ContextType::vibro:
            return addToSet(vibroGroup_, image, ContextType::vibro);
        case ContextType::spectrum:
            return addSpectrum(image);
        }
        return boost::none;
    }
    boost::optional<Added> accumulate(const T& image) { return add(image); }
    /// The spectrum branch of add, for an image known to be a spectrum strip.
    boost::optional<Added> addSpectral(const T& image) { return addSpectrum(image); }

    void clear() {
        entries_.clear();
        bColorGroup_.clear();
        sweeps_.clear();
        vibroGroup_.clear();
    }

    /// Drops sweep images and frames up to `t`; a B/Color set that was on screen when the
    /// surviving spectrum frames began stays in front as their companion.
    void eraseBefore(std::uint64_t t) {
        eraseSweepsBefore(t);
        eraseEntriesBefore(t);
    }

    /// The companion set kept in front of spectrum frames, or null.
    Set retainedSet() const {
        if (entries_.size() >= 2 && entries_[0].images && !entries_[1].images) {
            return entries_[0].images;
        }
        return nullptr;
    }

    /// The frames in order; the companion set is not a frame of its own.
    std::vector<Frame> frames() const {
        std::vector<Frame> list;
        const std::size_t first = retainedSet() ? 1 : 0;
        list.reserve(entries_.size() - std::min(first, entries_.size()));
        for (std::size_t i = first; i < entries_.size(); ++i) {
            list.push_back(entries_[i].frame);
        }
        return list;
    }
    std::vector<Frame> frameRanges() const { return frames(); }

    /// The frame that starts exactly at `t`, with the set and the sweep to show with it.
    Images frameAt(std::uint64_t t) const {
        const auto found =
            std::partition_point(entries_.begin(), entries_.end(),
                                 [t](const Entry& entry) { return entry.frame.start < t; });
        if (found == entries_.end() || found->frame.start != t) {
            return {};
        }
        Images images{found->images, nullptr, found->frame};
        for (auto earlier = found; !images.images && earlier != entries_.begin();) {
            --earlier;
            images.images = earlier->images;
        }
        if (!sweeps_.empty() && (!found->images || hasSpectrumEntry(*found->images))) {
            images.sweep = sweepFor(t);
        }
        return images;
    }
    Images replayAt(std::uint64_t t) const { return frameAt(t); }

    /// The sweep to show with a frame starting at `start`: the first that reaches it, or
    /// the previous one when that ends strictly closer; the newest when none reaches it.
    Set sweepFor(std::uint64_t start) const {
        if (sweeps_.empty()) {
            return nullptr;
        }
        const auto found = std::find_if(sweeps_.begin(), sweeps_.end(), [start](const Set& sweep) {
            return sweep->back().time() >= start;
        });
        if (found == sweeps_.end()) {
            return sweeps_.back();
        }
        if (found != sweeps_.begin() && (*found)->front().time() > start) {
            const Set& previous = *std::prev(found);
            if (start - previous->back().time() < (*found)->front().time() - start) {
                return previous;
            }
        }
        return *found;
    }
    Set spectralBlockAt(std::uint64_t start) const { return sweepFor(start); }

    bool hasSpectrum() const noexcept { return !sweeps_.empty(); }
    const std::deque<Entry>& entries() const noexcept { return entries_; }
    const std::deque<Set>& sweeps() const noexcept { return sweeps_; }

private:
    static bool hasSpectrumEntry(const std::vector<T>& set) {
        return !set.empty() && set.front().infoMap() && set.front().infoMap()->firstWithIndex();
    }

    /// Offers the image on a copy of the group so that a failure leaves it as it was.
    static boost::optional<Added> addToSet(std::vector<T>& group, const T& image,
                                           ContextType context) {
        std::vector<T> next = group;
        const bool complete = addToGroup(next, image, context);
        boost::optional<Added> added;
        if (complete) {
            auto set = std::make_shared<const std::vector<T>>(next);
            added = Added{set, timeRange(*set), context};
        }
        group.swap(next);
        return added;
    }

    boost::optional<Added> addSpectrum(const T& image) {
        const bool continues = !sweeps_.empty() && continuesSweep(*sweeps_.back(), image);
        std::vector<T> working;
        if (continues) {
            working.reserve(sweeps_.back()->size() + 1);
            working = *sweeps_.back();
        }
        working.push_back(image);

        boost::optional<Entry> entry;
        if (const auto sweepTime = image.info().sweepTime()) {
            const std::uint64_t t = image.time();
            if (entries_.empty()) {
                const std::uint64_t first = working.front().time();
                if (t + *sweepTime - first > spectrumFrameGap) {
                    entry = Entry{nullptr, Frame{first, t}};
                }
            } else {
                const std::uint64_t end = entries_.back().frame.end;
                if (t - end > spectrumFrameGap) {
                    const std::uint64_t from = end + spectrumFrameGap + 1;
                    const auto start = std::partition_point(
                        working.begin(), working.end(),
                        [from](const T& strip) { return strip.time() < from; });
                    if (start != working.end()) {
                        entry = Entry{nullptr, Frame{start->time(), t}};
                    }
                }
            }
        }

        auto snapshot = std::make_shared<const std::vector<T>>(std::move(working));
        if (entry) {
            entries_.push_back(*entry);
        }
        if (continues) {
            sweeps_.back() = snapshot;
        } else {
            try {
                sweeps_.push_back(snapshot);
            } catch (...) {
                if (entry) {
                    entries_.pop_back();
                }
                throw;
            }
        }
        return Added{snapshot, entries_.empty() ? Frame{} : entries_.back().frame,
                     ContextType::spectrum};
    }

    void eraseSweepsBefore(std::uint64_t t) {
        while (!sweeps_.empty()) {
            const std::vector<T>& oldest = *sweeps_.front();
            const auto later = std::partition_point(
                oldest.begin(), oldest.end(), [t](const T& strip) { return strip.time() <= t; });
            if (later == oldest.begin()) {
                return;
            }
            if (later == oldest.end()) {
                sweeps_.pop_front();
                continue;
            }
            sweeps_.front() = std::make_shared<const std::vector<T>>(later, oldest.end());
            return;
        }
    }

    void eraseEntriesBefore(std::uint64_t t) {
        // Only the front is searched: the scan stops at the first entry kept.
        std::size_t found = 0;
        while (found < entries_.size() && entries_[found].frame.start <= t) {
            ++found;
        }
        if (found == 0) {
            return;
        }
        std::size_t from = 0;
        if (found < entries_.size() && !entries_[found].images) {
            for (std::size_t r = found; r-- > 0;) {
                if (entries_[r].images) {
                    std::swap(entries_[0], entries_[r]);
                    from = 1;
                    break;
                }
            }
        }
        entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from),
                       entries_.begin() + static_cast<std::ptrdiff_t>(found));
    }

    std::deque<Entry> entries_;
    std::vector<T> bColorGroup_;
    std::deque<Set> sweeps_;
    std::vector<T> vibroGroup_;
};

} // namespace qov::cine
