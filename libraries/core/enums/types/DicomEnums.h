#pragma once

#include "core/enums/Declare.h"

namespace qov::dicom {

// clang-format off

/// The kind of transducer array of a probe, by the defined terms of DICOM's Transducer Type.
QOV_ENUM(TransducerType,
    ((linear, "LINEAR"))
    ((curvedLinear, "CURVED LINEAR"))
    ((endocavCla, "ENDOCAV_CLA"))
    ((sectorPhased, "SECTOR_PHASED")))

/// The kind of ultrasound examination, by the defined terms for the third value of DICOM's
/// Image Type of ultrasound images.
QOV_ENUM(ImageType,
    ((abdominal, "ABDOMINAL"))
    ((breast, "BREAST"))
    ((chest, "CHEST"))
    ((endocavitary, "ENDOCAVITARY"))
    ((endorectal, "ENDORECTAL"))
    ((endovaginal, "ENDOVAGINAL"))
    ((epicardial, "EPICARDIAL"))
    ((fetalHeart, "FETAL HEART"))
    ((gynecology, "GYNECOLOGY"))
    ((intracardiac, "INTRACARDIAC"))
    ((intraoperative, "INTRAOPERATIVE"))
    ((intravascular, "INTRAVASCULAR"))
    ((musculoskeletal, "MUSCULOSKELETAL"))
    ((neonatalHead, "NEONATAL HEAD"))
    ((obstetrical, "OBSTETRICAL"))
    ((ophthalmic, "OPHTHALMIC"))
    ((pediatric, "PEDIATRIC"))
    ((pelvic, "PELVIC"))
    ((retroperitoneal, "RETROPERITONEAL"))
    ((scrotal, "SCROTAL"))
    ((smallParts, "SMALL PARTS"))
    ((tee, "TEE"))
    ((thyroid, "THYROID"))
    ((transcranial, "TRANSCRANIAL"))
    ((tte, "TTE"))
    ((usBiopsy, "US BIOPSY"))
    ((vascular, "VASCULAR")))

namespace cecho {

/// The state of the DICOM echo of a server.
QOV_ENUM(Status,
    ((inProgress, "in progress"))
    ((success, "success"))
    ((failed, "failed"))
    ((notEchoed, "not echoed")))

} // namespace cecho

// clang-format on

} // namespace qov::dicom
