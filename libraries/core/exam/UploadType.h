#pragma once

#include <QMetaType>

#include <cstdint>

namespace qov::exam {

/// The kind of an exam upload; carried unchanged by the list of failed uploads.
enum class UploadType : std::int32_t {};

} // namespace qov::exam

Q_DECLARE_METATYPE(qov::exam::UploadType)
