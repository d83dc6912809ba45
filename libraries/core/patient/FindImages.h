#pragma once

// Selection of stored image records by image match or by range. Works on any record type
// for which `imageMatchOf(record)` and `infoKeyOf(record)` are found by argument-dependent
// lookup; the definitions are in FindImagesImpl.h, instantiated once per record type in a
// source of its own.

#include "core/image/ImageMatch.h"
#include "core/patient/ImageRecord.h"

#include <vector>

namespace qov {
class InfoMap;
} // namespace qov

namespace qov::patient {

struct ImageSelection;

/// The records whose match is in the list, in record order, each once. The pointers point
/// into `records` and stay valid while it is unchanged.
template <typename Record>
std::vector<const Record*> findMatchedImages(const std::vector<Record>& records,
                                             const std::vector<ImageMatch>& matches);

/// The records that at least one selection picks, in record order, each once. A range
/// picks the records equal to either end, and those whose stream's data type fills the
/// selection's image and whose time lies within the ends (both included). A record whose
/// info key is not in `infos` cannot be tested against a range: it is skipped, and the
/// call logs that once.
template <typename Record>
std::vector<const Record*> findSelectedImages(const std::vector<Record>& records,
                                              const std::vector<ImageSelection>& selections,
                                              const InfoMap& infos);

extern template std::vector<const ImageRecord*> findMatchedImages(const std::vector<ImageRecord>&,
                                                                  const std::vector<ImageMatch>&);
extern template std::vector<const ImageRecord*>
findSelectedImages(const std::vector<ImageRecord>&, const std::vector<ImageSelection>&,
                   const InfoMap&);

/// The two selections over the exam store's own records.
inline std::vector<const ImageRecord*> findMatchedImages(const std::vector<ImageRecord>& records,
                                                         const std::vector<ImageMatch>& matches) {
    return findMatchedImages<ImageRecord>(records, matches);
}
inline std::vector<const ImageRecord*>
findSelectedImages(const std::vector<ImageRecord>& records,
                   const std::vector<ImageSelection>& selections, const InfoMap& infos) {
    return findSelectedImages<ImageRecord>(records, selections, infos);
}

} // namespace qov::patient
