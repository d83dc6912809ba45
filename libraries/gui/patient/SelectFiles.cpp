/*
 * Turns stored references into (hardware id, time) matches and passes them, with the frame files,
 * to findMatchedImages or findSelectedImages. A capture goes context by context through
 * selectionOf, which uses toMatch on its references and yields one ImageSelection per context, in
 * order.
 */
#include "gui/patient/SelectFiles.h"

#include "core/exam/Capture.h"
#include "core/patient/FindImagesImpl.h"

#include <boost/optional/optional.hpp>

#include <limits>

namespace qov::patient {

ImageMatch imageMatchOf(const FileInfo& file) noexcept {
    return ImageMatch(file.hardwareId, file.timestamp);
}

// A frame recorded without a stream is looked up under key 0.
std::uint32_t infoKeyOf(const FileInfo& file) noexcept {
    return file.streamId.value_or(0);
}

namespace {

// The reference's stream takes the place of the hardware id in the match, not that of streamId.
// Without the range test a negative number would wrap in the casts: time -1 would become
// 18446744073709551615.
boost::optional<ImageMatch> toMatch(const exam::ImageRef& ref) {
    if (ref.stream < 0 || ref.stream > std::numeric_limits<std::uint32_t>::max() || ref.time < 0) {
        return boost::none;
    }
    return ImageMatch(static_cast<std::uint32_t>(ref.stream), static_cast<std::uint64_t>(ref.time));
}

ImageSelection selectionOf(const exam::Context& context) {
    ImageSelection selection;
    selection.imageIndex = static_cast<std::int32_t>(context.context);
    // A range wins over the list: context.images is not read once a range is set.
    if (context.range) {
        const auto from = toMatch(context.range->first);
        const auto to = toMatch(context.range->last);
        if (from && to) {
            selection.range = ImageSelection::Range{*from, *to};
        }
        // A range with an end that names no frame selects nothing: the empty list below.
        return selection;
    }
    for (const exam::ImageRef& ref : context.images) {
        if (const auto match = toMatch(ref)) {
            selection.matches.push_back(*match);
        }
    }
    return selection;
}

} // namespace

std::vector<const FileInfo*> selectFiles(const CineSection& section,
                                         const std::vector<ImageMatch>& matches) {
    return findMatchedImages(section.files, matches);
}

std::vector<const demo::FileMetadata*>
selectCaptureFiles(const std::vector<demo::FileMetadata>& frames, const exam::Capture& capture,
                   const InfoMap& infos) {
    std::vector<ImageSelection> selections;
    selections.reserve(capture.contexts.size());
    for (const exam::Context& context : capture.contexts) {
        selections.push_back(selectionOf(context));
    }
    return findSelectedImages(frames, selections, infos);
}

} // namespace qov::patient
