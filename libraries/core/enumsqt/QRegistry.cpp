#include "core/enumsqt/QRegistry.h"

#include <QByteArray>

#include <algorithm>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qov::enums {

void writeView(std::ostream& out, QStringView text) {
    const auto nul = std::find(text.begin(), text.end(), QChar(0));
    const QByteArray utf8 = text.left(nul - text.begin()).toUtf8();
    writeView(out, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

namespace detail {

QRegistryCore::QRegistryCore(const char* typeName_, const Entry* table, std::size_t count,
                             const Entry* aliases, std::size_t aliasCount)
    : index(table, count), typeName(typeName_) {
    valueToName.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        valueToName.push_back(QString::fromUtf8(table[i].name));
    }
    aliasNames.reserve(aliasCount);
    for (std::size_t i = 0; i < aliasCount; ++i) {
        aliasNames.push_back(QString::fromUtf8(aliases[i].name));
    }
    nameToValue.reserve(static_cast<int>(count + aliasCount));
    for (std::size_t i = 0; i < count; ++i) {
        if (index.names(table, i)) {
            nameToValue[valueToName[i]] = table[i].value;
        }
    }
    for (std::size_t i = 0; i < aliasCount; ++i) {
        nameToValue[aliasNames[i]] = aliases[i].value;
    }
}

void QRegistryCore::throwUnknownValue(std::int32_t value) const {
    throw std::runtime_error("Unrecognized " + std::string(typeName) + ": " +
                             std::to_string(value));
}

void QRegistryCore::throwUnknownName(QStringView text) const {
    std::ostringstream out;
    out << "Unrecognized " << typeName << ": '";
    writeView(out, text);
    out << "'; valid values are: ";
    writeNames(out);
    throw std::runtime_error(out.str());
}

void QRegistryCore::writeNames(std::ostream& out) const {
    out << '\'';
    bool first = true;
    for (auto it = nameToValue.constBegin(); it != nameToValue.constEnd(); ++it) {
        if (!first) {
            out << "', '";
        }
        writeView(out, it.key());
        first = false;
    }
    out << '\'';
}

} // namespace detail
} // namespace qov::enums
