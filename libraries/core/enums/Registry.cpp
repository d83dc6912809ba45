#include "core/enums/Registry.h"

#include "core/enums/RegistryCoreImpl.h"

#include <ostream>

namespace qov::enums {

void writeView(std::ostream& out, std::string_view text) {
    if (text.size() <= detail::maxQuotedBytes) {
        out << text;
        return;
    }
    // Cut before a UTF-8 continuation byte, so that a valid text stays valid.
    std::size_t cut = detail::maxQuotedBytes;
    while (cut > detail::maxQuotedBytes - 3 &&
           (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    out << text.substr(0, cut) << "...";
}

namespace detail {

template class RegistryCore<TextKind<std::string>>;

} // namespace detail

} // namespace qov::enums
