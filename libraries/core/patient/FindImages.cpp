/*
 * Provides the explicit instantiations for ImageRecord that the extern template declarations
 * promise; without them, code that calls either selection for this record type could fail to link.
 */
#include "core/patient/FindImagesImpl.h"

namespace qov::patient {

template std::vector<const ImageRecord*> findMatchedImages(const std::vector<ImageRecord>&,
                                                           const std::vector<ImageMatch>&);
template std::vector<const ImageRecord*> findSelectedImages(const std::vector<ImageRecord>&,
                                                            const std::vector<ImageSelection>&,
                                                            const InfoMap&);

} // namespace qov::patient
