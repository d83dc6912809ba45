/*
 * Finds the records that a caller names, by a list of matches or by selections with time ranges,
 * and returns pointers into the caller's vector in record order. For selections, a Picker holds
 * one flag per record: each selection sets flags and the result is read off after the last one, so
 * neither the order of selections nor double hits change it. The pointers are valid only while
 * that vector lives and does not reallocate.
 */
#pragma once

// The definitions of FindImages.h; include only where a record type is instantiated.

#include "core/image/InfoMap.h"
#include "core/image/ModePair.h"
#include "core/log/Log.h"
#include "core/patient/FindImages.h"
#include "core/patient/ImageSelection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qov::patient {

namespace detail {

inline bool listed(const ImageMatch& match, const std::vector<ImageMatch>& matches) {
    return std::find(matches.begin(), matches.end(), match) != matches.end();
}

/// Picks the records one selection names into `picked` (one flag per record).
template <typename Record>
class Picker {
public:
    Picker(const std::vector<Record>& records, const InfoMap& infos)
        : records_(records), infos_(infos), picked_(records.size(), false) {}

    void pick(const ImageSelection& selection) {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            // A record that an earlier selection picked is not tested again, so from then on it
            // cannot add to the missing-key count either.
            if (!picked_[i] && picks(selection, records_[i])) {
                picked_[i] = true;
            }
        }
    }

    std::vector<const Record*> result() const {
        std::vector<const Record*> result;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (picked_[i]) {
                result.push_back(&records_[i]);
            }
        }
        return result;
    }

    // Sums up in one warning what picks() counted, so it has to follow the last pick().
    void reportMissingKeys() const {
        if (missingKeys_ != 0) {
            QOV_LOG(warn) << missingKeys_ << " image records name a stream without a "
                          << "description (first key " << firstMissingKey_
                          << "); they were left out of the time ranges";
        }
    }

private:
    bool picks(const ImageSelection& selection, const Record& record) {
        const ImageMatch match = imageMatchOf(record);
        if (!selection.range) {
            return listed(match, selection.matches);
        }
        const auto& range = *selection.range;
        // The ends are tested before the stream is looked up, so they are picked even if their
        // stream has another type or no description.
        if (match == range.from || match == range.to) {
            return true;
        }
        const std::uint32_t key = infoKeyOf(record);
        const auto info = infos_.find(key);
        if (info == infos_.end()) {
            if (missingKeys_++ == 0) {
                firstMissingKey_ = key;
            }
            return false;
        }
        const auto index = modePair(info->second.type);
        // A stream type without an image index can enter a range only as one of its ends.
        if (!index || *index != selection.imageIndex) {
            return false;
        }
        // Time stamps are compared as signed 64-bit values.
        const auto time = static_cast<std::int64_t>(match.time);
        // Both limits are included: 100 to 300 takes 100, 200 and 300. If the limits are reversed
        // no time passes, and just the two ends matched above remain.
        return static_cast<std::int64_t>(range.from.time) <= time &&
               time <= static_cast<std::int64_t>(range.to.time);
    }

    const std::vector<Record>& records_;
    const InfoMap& infos_;
    std::vector<bool> picked_;
    std::size_t missingKeys_ = 0;
    std::uint32_t firstMissingKey_ = 0;
};

} // namespace detail

template <typename Record>
std::vector<const Record*> findMatchedImages(const std::vector<Record>& records,
                                             const std::vector<ImageMatch>& matches) {
    std::vector<const Record*> result;
    for (const Record& record : records) {
        if (detail::listed(imageMatchOf(record), matches)) {
            result.push_back(&record);
        }
    }
    return result;
}

template <typename Record>
std::vector<const Record*> findSelectedImages(const std::vector<Record>& records,
                                              const std::vector<ImageSelection>& selections,
                                              const InfoMap& infos) {
    detail::Picker<Record> picker(records, infos);
    for (const ImageSelection& selection : selections) {
        picker.pick(selection);
    }
    picker.reportMissingKeys();
    return picker.result();
}

} // namespace qov::patient
