/*
 * Compiles the QString registry core once and writes looked-up texts to error streams as UTF-8.
 */
#include "core/enumsqt/QRegistry.h"

#include "core/enums/RegistryCoreImpl.h"

#include <QByteArray>

#include <algorithm>
#include <ostream>
#include <string_view>

namespace qov::enums {

void writeView(std::ostream& out, QStringView text) {
    // Without a NUL this is the end, so the whole text is kept.
    const auto nul = std::find(text.begin(), text.end(), QChar(0));
    const QByteArray utf8 = text.left(nul - text.begin()).toUtf8();
    writeView(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

namespace detail {

// The header's extern template needs this definition to link.
template class RegistryCore<TextKind<QString>>;

} // namespace detail
} // namespace qov::enums
