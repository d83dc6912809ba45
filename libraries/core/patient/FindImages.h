#pragma once

#include "core/image/ImageMatch.h"

#include <vector>

namespace qov {
class InfoMap;
} // namespace qov

namespace qov::patient {

struct ImageRecord;
struct ImageSelection;

/// The records whose match is in the list, in record order, each once. The pointers point
/// into `records` and stay valid while it is unchanged.
std::vector<const ImageRecord*> findMatchedImages(const std::vector<ImageRecord>& records,
                                                  const std::vector<ImageMatch>& matches);

/// The records that at least one selection picks, in record order, each once. A range
/// picks the records equal to either end, and those whose stream's data type fills the
/// selection's image and whose time lies within the ends (both included). A record whose
/// info key is not in `infos` cannot be tested against a range: it is skipped, and the
/// call logs that once.
std::vector<const ImageRecord*> findSelectedImages(const std::vector<ImageRecord>& records,
                                                   const std::vector<ImageSelection>& selections,
                                                   const InfoMap& infos);

} // namespace qov::patient
