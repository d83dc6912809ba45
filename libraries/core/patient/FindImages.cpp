#include "core/patient/FindImages.h"

#include "core/image/InfoMap.h"
#include "core/image/ModePair.h"
#include "core/log/Log.h"
#include "core/patient/ImageRecord.h"
#include "core/patient/ImageSelection.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace qov::patient {

namespace {

bool listed(const ImageMatch& match, const std::vector<ImageMatch>& matches) {
    return std::find(matches.begin(), matches.end(), match) != matches.end();
}

/// Picks the records one selection names into `picked` (one flag per record).
class Picker {
public:
    Picker(const std::vector<ImageRecord>& records, const InfoMap& infos)
        : records_(records), infos_(infos), picked_(records.size(), false) {}

    void pick(const ImageSelection& selection) {
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (!picked_[i] && picks(selection, records_[i])) {
                picked_[i] = true;
            }
        }
    }

    std::vector<const ImageRecord*> result() const {
        std::vector<const ImageRecord*> result;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (picked_[i]) {
                result.push_back(&records_[i]);
            }
        }
        return result;
    }

    void reportMissingKeys() const {
        if (missingKeys_ != 0) {
            QOV_LOG(warn) << missingKeys_ << " image records name a stream without a "
                          << "description (first key " << firstMissingKey_
                          << "); they were left out of the time ranges";
        }
    }

private:
    bool picks(const ImageSelection& selection, const ImageRecord& record) {
        const ImageMatch match = record.match();
        if (!selection.range) {
            return listed(match, selection.matches);
        }
        const auto& range = *selection.range;
        if (match == range.from || match == range.to) {
            return true;
        }
        const auto info = infos_.find(record.infoKey);
        if (info == infos_.end()) {
            if (missingKeys_++ == 0) {
                firstMissingKey_ = record.infoKey;
            }
            return false;
        }
        const auto index = modePair(info->second.type);
        if (!index || *index != selection.imageIndex) {
            return false;
        }
        // Time stamps are compared as signed 64-bit values.
        const auto time = static_cast<std::int64_t>(record.time);
        return static_cast<std::int64_t>(range.from.time) <= time &&
               time <= static_cast<std::int64_t>(range.to.time);
    }

    const std::vector<ImageRecord>& records_;
    const InfoMap& infos_;
    std::vector<bool> picked_;
    std::size_t missingKeys_ = 0;
    std::uint32_t firstMissingKey_ = 0;
};

} // namespace

std::vector<const ImageRecord*> findMatchedImages(const std::vector<ImageRecord>& records,
                                                  const std::vector<ImageMatch>& matches) {
    std::vector<const ImageRecord*> result;
    for (const ImageRecord& record : records) {
        if (listed(record.match(), matches)) {
            result.push_back(&record);
        }
    }
    return result;
}

std::vector<const ImageRecord*> findSelectedImages(const std::vector<ImageRecord>& records,
                                                   const std::vector<ImageSelection>& selections,
                                                   const InfoMap& infos) {
    Picker picker(records, infos);
    for (const ImageSelection& selection : selections) {
        picker.pick(selection);
    }
    picker.reportMissingKeys();
    return picker.result();
}

} // namespace qov::patient
