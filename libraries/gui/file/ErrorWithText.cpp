/*
 * Joins a fixed message and a Qt string into one exception.
 */
#include "gui/file/ErrorWithText.h"

#include <string>

namespace qov::file {

std::runtime_error errorWithText(const char* text, const QString& value) {
    return std::runtime_error(std::string(text) + value.toStdString());
}

} // namespace qov::file
