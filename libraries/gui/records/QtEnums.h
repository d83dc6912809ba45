#pragma once

// Enumerated values cross to the user interface as plain integers. Each enum below has one
// name under which the user interface knows its type; both conversions keep a number below
// the enum's count and give -1 for anything else (a negative number is a large unsigned one).

#include "core/enums/Names.h"
#include "core/enums/types/DicomEnums.h"
#include "core/enums/types/FlipEnums.h"
#include "core/enums/types/ImageEnums.h"
#include "core/enums/types/ModelEnums.h"
#include "core/enums/types/NeedleEnums.h"
#include "core/enums/types/NotificationEnums.h"
#include "core/enums/types/ParameterEnums.h"
#include "core/enums/types/ProcessEnums.h"
#include "core/enums/types/TopLevelPageEnums.h"
#include "core/enums/types/UploadEnums.h"
#include "core/enums/types/WorkflowEnums.h"

#include <cstdint>

namespace qov {

/// The user interface's name of an enum's type; defined for the enums that cross as integers.
template <class E>
struct QtEnumName;

#define QOV_QT_ENUM_NAME(E, name)                                                                  \
    template <>                                                                                    \
    struct QtEnumName<E> {                                                                         \
        static constexpr const char* value = name;                                                 \
    };

QOV_QT_ENUM_NAME(ContextType, "ContextType")
QOV_QT_ENUM_NAME(NeedleType, "NeedleType")
QOV_QT_ENUM_NAME(parameter::Context, "Parameter_Context")
QOV_QT_ENUM_NAME(workflow::FieldType, "Workflow_FieldType")
QOV_QT_ENUM_NAME(TopLevelPage, "TopLevelPage")
QOV_QT_ENUM_NAME(Flip, "Flip")
QOV_QT_ENUM_NAME(upload::Status, "Upload_Status")
QOV_QT_ENUM_NAME(dicom::cecho::Status, "Dicom_cecho_Status")
QOV_QT_ENUM_NAME(model::LabelType, "Model_LabelType")
QOV_QT_ENUM_NAME(NotificationType, "NotificationType")
QOV_QT_ENUM_NAME(process::ExportFormat, "Process_ExportFormat")

#undef QOV_QT_ENUM_NAME

template <class E>
using IfQtEnum = decltype(QtEnumName<E>::value);

/// The number received from the user interface as an E; -1 when it is no value of E.
template <class E, class = IfQtEnum<E>>
constexpr E fromQt(std::uint32_t value) noexcept {
    return static_cast<E>(value < enums::count<E>() ? static_cast<std::int32_t>(value) : -1);
}

/// The number handed to the user interface; -1 when the value is not one of E.
template <class E, class = IfQtEnum<E>>
constexpr std::int32_t toQt(E value) noexcept {
    const auto number = static_cast<std::uint32_t>(value);
    return number < enums::count<E>() ? static_cast<std::int32_t>(number) : -1;
}

template <class E, class = IfQtEnum<E>>
constexpr const char* qtTypeName() noexcept {
    return QtEnumName<E>::value;
}

} // namespace qov
