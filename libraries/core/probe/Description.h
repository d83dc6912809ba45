#pragma once

// A probe model's registry entry: its names, its picture, the prefix of its serial numbers, its
// DICOM transducer type, its marketing frequency and the biopsy guides that fit it.

#include "core/enums/types/DicomEnums.h"
#include "core/meta/Fields.h"
#include "core/meta/Record.h"
#include "core/probe/BiopsyGeometry.h"

#include <string>
#include <vector>

namespace qov::probe {

struct BiopsyGuide {
    std::string id;
    std::string text;
    BiopsyGeometry geometry;
};

inline auto qovFields(const BiopsyGuide*) {
    using namespace meta;
    using R = BiopsyGuide;
    return fields(field("id", &R::id).required(), field("text", &R::text),
                  field("geometry", &R::geometry).required());
}

QOV_RECORD_EQUALITY(BiopsyGuide)

struct Description {
    std::string model;
    std::string name;
    std::string displayName; ///< shown to the user; the name when empty
    std::string image;       ///< resource path of the model's picture; none when empty
    std::string serialPrefix;
    dicom::TransducerType dicomType = dicom::TransducerType::linear;
    double marketingFrequency = 0.0; ///< kHz
    std::vector<BiopsyGuide> biopsy;
};

inline auto qovFields(const Description*) {
    using namespace meta;
    using R = Description;
    return fields(
        field("model", &R::model).required(), field("name", &R::name),
        field("display name", &R::displayName), field("image", &R::image),
        field("serial prefix", &R::serialPrefix), field("dicomType", &R::dicomType),
        field("marketingFrequency", &R::marketingFrequency).unit(UnitType::kHz).range(0, 1e6),
        field("biopsy", &R::biopsy));
}

QOV_RECORD_EQUALITY(Description)

} // namespace qov::probe
