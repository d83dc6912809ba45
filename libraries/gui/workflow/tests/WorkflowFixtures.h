/*
 * Holds YAML workflow descriptions as text for the tests to parse; WriteTest also writes the
 * parsed records out and reads them back. The constants are raw literals, each with its own mix of
 * keys, while largeDescription() builds its text anew on every call. Between them they use block
 * and flow style, quoted and bare scalars and differing key orders, so code that relies on one
 * spelling fails on some of them. WriteTest names positions, keys and scalars from several of
 * these texts, so an edit here must be matched by its expectations.
 */
#pragma once

// Workflow descriptions for the tests and the benchmark, shaped like the embedded ones.

#include <string>

namespace qov::workflow::test {

/// Measurements with selections of one and of two inputs; the heart-rate names of both tables.
inline const char* const vascular = R"(
id: "{0b6e2f47-3c1d-4a5e-9f80-7d21c4e6a913}"
title: "Vascular Default"
application: ""
actOne: true
defaultGeneric: false
measurements:
  - tag: rt ica
    label: Rt ICA
    type: double velocity
    select:
      - id: velocity 1
        label: PSV
        calculator: velocity
      - id: velocity 1
        id2: velocity 2
        label: RI
        double calc: resistive index
  - label: HR
    type: heartRate
    select:
      - { id: trace, calculator: heart rate }
needles: [ "other" ]
)";

/// Report fields with choices and a visibility condition; groups that name a placement
/// without a "placements" list.
inline const char* const prostate = R"(
id: "{5a1c9e3b-7f24-4d68-b0a2-e3f4c5d6a7b8}"
title: "Prostate Default"
application: ""
indications:
  - type: choice
    tag: "catheter"
    text: "Catheter in Place"
    choices:
      - { tag: "yes", text: "Yes" }
      - { tag: "no", text: "No" }
  - type: notes
    tag: "catheter days"
    text: "Days in Place"
    visible when:
      tag: "catheter"
      is: "yes"
impressions:
  - type: option
    tag: "findings"
    text: "Findings"
    group: "prostate"
    choices:
      - { tag: "normal", text: "Normal" }
      - { tag: "enlarged", text: "Enlarged" }
  - { type: notes, tag: "notes", text: "Notes" }
groups:
  - { tag: "prostate", text: "Prostate", short text: "Pr", placement: "morphgac", icon: "measure/auto_volume.svg" }
measurements:
  - { tag: "volume", group: "prostate", label: "Vol", type: ellipse, select: [ { id: ellipse, calculator: ellipse area } ] }
)";

/// Placements and cascading groups.
inline const char* const ivf = R"(
id: "{c3d4e5f6-0718-4a29-8b3c-4d5e6f708192}"
title: "IVF Default"
application: ""
placements:
  - { tag: "morphgac" }

groups:
  - { tag: "left follicle", text: "Lt Fol", short text: "LtF", cascade: true, placement: "morphgac", icon: "measure/auto.svg" }
  - { tag: "left ovary", text: "Lt Ov", short text: "LtO", icon: "measure/volume.svg" }
measurements:
  - { tag: "follicle", group: "left follicle", label: "Fol", type: ellipse, select: [ { id: ellipse, calculator: axis a }, { id: ellipse, calculator: axis b } ] }
  - { tag: "ovary", group: "left ovary", label: "Ov", type: distance }
)";

/// The top keys out of their key order, with the patient form every description has.
inline const char* const lung = R"(
pictograms:
  - { filename: "prone", allowUserMarker: "false" }
  - { filename: "supine", allowUserMarker: "true" }
authors: [ "abdomen" ]
groups:
  - { tag: "pe", text: "Pleural Effusion", short text: "PE", placement: "morphgac", icon: "measure/auto_volume.svg" }
id: "{9e8d7c6b-5a49-4382-9170-6f5e4d3c2b1a}"
title: "Lung Default"
application: ""
impressions:
  - { type: notes, tag: "notes", text: "Notes" }
patient:
  - { type: text, tag: "patient id", text: "Patient ID" }
  - { type: text, tag: "last name", text: "Last Name" }
  - { type: text, tag: "first name", text: "First Name" }
  - { type: text, tag: "middle name", text: "Middle Name" }
  - { type: date, tag: "date of birth", text: "Date of Birth" }
  - type: choice
    tag: "gender"
    text: "Gender"
    choices:
      - { tag: "male", text: "Male" }
      - { tag: "female", text: "Female" }
      - { tag: "other", text: "Other" }
  - { type: text, tag: "accession number", text: "Accession Number" }
  - { type: text, tag: "operator id", text: "Operator ID" }
measurements:
  - { tag: "distance 1", label: "D1", type: distance, select: [ { id: distance, calculator: distance } ] }
  - { tag: "effusion", group: "pe", label: "PE", type: ellipse, select: [ { id: ellipse, label: "Area", calculator: ellipse area } ] }
indications:
  - { type: notes, tag: "notes", text: "Notes" }
)";

/// Combined pictograms over a part of other pictograms.
inline const char* const breastRad = R"(
id: "{1f2e3d4c-5b6a-4798-8a9b-0c1d2e3f4a5b}"
title: "Breast Default"
application: ""
impressions:
  - type: choice
    tag: "shape"
    text: "Shape"
    group: "lesion"
    choices:
      - { tag: "oval", text: "Oval" }
      - { tag: "round", text: "Round" }
groups:
  - { tag: "lesion", text: "Lesion", short text: "L", icon: "measure/volume.svg" }
combined pictograms:
  - id: "breastlesions"
    uses:
      - { id: "breast_coplanar_right", startY: 0.15, endY: 0.85  }
      - { id: "breast_coplanar_left", startY: 0.15, endY: 0.85  }

pictograms:
  - { filename: "breast_left", allowUserMarker: "false" }
  - { filename: "breast_coplanar_left", allowUserMarker: "true" }
)";

/// The beginning of a description with nothing but a notes field.
inline const char* const mskSpine = R"(
id: "{7C8B878B-AD1C-4A97-A6EF-E86311226097}"
title: "MSK Spine Default"
application: ""
indications:
  - { type: notes, tag: "notes", text: "Notes" }
)";

/// Every key of every record, steps and questions included, which no embedded description has.
inline const char* const everyKey = R"(
id: 5e3b43a8-0d0d-4bd2-9b3f-2a0e5c2b4e10
title: "Every Key"
application: "sample"
actOne: yes
defaultGeneric: FALSE
measurements:
  - tag: ""
    group: "g"
    label: "M"
    type: double distance
    select:
      - { id: a, id2: b, label: "", calculator: axis ratio, double calc: sd ratio }
patient:
  - type: choice
    text: "Date Input"
    tag: date input type
    choices: [ { tag: "lmp", text: "LMP" } ]
indications:
  - type: option
    text: "General"
    tag: "general"
    group: "g"
    visible when: { tag: "x", is: "y" }
    choices: [ { tag: "a", text: "A" } ]
steps:
  - { type: measurement, tag: "distance 1" }
  - { type: pictogram, tag: "p" }
impressions:
  - { type: date, text: "When", tag: "when" }
groups:
  - { text: "{organ}", short text: "G", icon: "i.svg", tag: "g", placement: "", cascade: "true" }
placements: [ { tag: "morphgac" } ]
questions:
  - { text: "Done?", choices: [ { tag: "yes", text: "Yes" } ] }
  - { text: "Why?" }
pictograms: [ { filename: "prone", allowUserMarker: on } ]
combined pictograms:
  - { id: "c", uses: [ { id: "prone", startX: 0.25, startY: 0.5, endX: 0.75, endY: 0.125 } ] }
  - { id: "empty" }
authors: [ "abdomen", "other table" ]
needles: [ "other", "a needle" ]
)";

/// A large description: 60 report fields with choices, 80 measurements, groups and pictograms.
inline std::string largeDescription() {
    // The text grows by appending one top key after another, in the order the writer uses for
    // them. List entries are indented by two spaces, their keys by four and nested entries by six.
    // YAML takes the structure from these columns, so a changed indent can move a key into another
    // record or make the text unreadable.
    std::string text = "id: \"{0b6e2f47-3c1d-4a5e-9f80-7d21c4e6a913}\"\n"
                       "title: \"Large\"\n"
                       "application: \"\"\n"
                       "measurements:\n";
    // Two selections per measurement make 160 in all. The tags stay distinct while the group
    // repeats every ten: i = 37 gives tag "distance 37", group "group 7" and label "D37". Each
    // group ends up with eight measurements.
    for (int i = 0; i < 80; ++i) {
        // The number has to be a std::string before it is joined, because adding an int to a
        // literal would move the pointer instead of appending digits.
        const std::string n = std::to_string(i);
        // Literals that follow each other without a plus are joined at compile time, before the
        // additions. The space after "resistive" is therefore part of the calculation's name and
        // must stay.
        text += "  - tag: \"distance " + n + "\"\n    group: \"group " + std::to_string(i % 10) +
                "\"\n    label: \"D" + n + "\"\n    type: double velocity\n    select:\n" +
                "      - { id: velocity 1, label: PSV, calculator: velocity }\n" +
                "      - { id: velocity 1, id2: velocity 2, label: RI, double calc: resistive "
                "index }\n";
    }
    // A key in the first column closes the measurements list. Without this line the fields below
    // would be read as further measurements.
    text += "indications:\n";
    // Sixty fields share the same ten groups, six to a group: i = 59 gives "field 59" in "group
    // 9".
    for (int i = 0; i < 60; ++i) {
        const std::string n = std::to_string(i);
        text += "  - type: option\n    tag: \"field " + n + "\"\n    text: \"Field " + n +
                "\"\n    group: \"group " + std::to_string(i % 10) + "\"\n    choices:\n";
        // Four choices per field make 240 in all. Their tags run from "choice 0" to "choice 3" and
        // start again with the next field, so they are distinct only within one field.
        for (int c = 0; c < 4; ++c) {
            const std::string m = std::to_string(c);
            text += "      - { tag: \"choice " + m + "\", text: \"Choice " + m + "\" }\n";
        }
    }
    text += "groups:\n";
    // The count must match the divisor in the two i % 10 above, so that each group named there,
    // "group 0" to "group 9", is defined here. With a smaller count some measurements and fields
    // would name a group that the text does not define.
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        // The cascade flag is set because the writer leaves out a false one; with true, a round
        // trip of this text covers the key as well.
        text += "  - { tag: \"group " + n + "\", text: \"Group " + n + "\", short text: \"G" + n +
                "\", icon: \"measure/volume.svg\", cascade: true }\n";
    }
    text += "pictograms:\n";
    for (int i = 0; i < 20; ++i) {
        // The flag is quoted here and still read as a boolean; the quotes are not kept when the
        // workflow is written again.
        text +=
            "  - { filename: \"pictogram" + std::to_string(i) + "\", allowUserMarker: \"true\" }\n";
    }
    return text;
}

} // namespace qov::workflow::test
