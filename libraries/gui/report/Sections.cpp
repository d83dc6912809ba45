/*
 * Lays out the indications and findings forms as report sections. appendFieldSections does the
 * work for both: it selects the fields to show, splits them into runs, and turns each run into
 * loose rows plus one column per matching group instance, with fieldRow supplying the rows. The
 * other functions choose title and values, and the combined one also puts pictogram rows in front
 * of the findings. Sections are appended to the caller's list in form order.
 */
#include "gui/report/Sections.h"

#include "core/equationq/QuantityText.h"
#include "gui/report/AverageValue.h"
#include "gui/report/FieldRows.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <array>
#include <set>

namespace qov::report {

namespace {

const std::array<const char*, 3> sizeTags{"length", "width", "height"};

// Looks at the workflow's measurement definitions, not at measured values, so a group that can be
// sized gets its size row even before anything is measured.
bool hasSize(const std::vector<workflow::Measurement>& measurements, const QString& group) {
    return std::any_of(measurements.begin(), measurements.end(), [&](const auto& m) {
        return m.tag && m.group && *m.group == group &&
               std::find(sizeTags.begin(), sizeTags.end(), *m.tag) != sizeTags.end();
    });
}

ReviewField sizeRow(const exam::Group& instance, const std::vector<exam::Average>& averages) {
    QStringList parts;
    // The parts follow the order of sizeTags whatever the order of the averages. A missing
    // dimension is skipped: with only length and height the text has two parts and one divider,
    // and with none it is present but empty.
    for (const char* tag : sizeTags) {
        const auto found = std::find_if(averages.begin(), averages.end(), [&](const auto& a) {
            return a.name == QLatin1String(tag) && a.group && a.group->tag == instance.tag &&
                   a.group->index == instance.index;
        });
        if (found != averages.end()) {
            parts << quantityText(quantityOf(*found));
        }
    }
    const QString divider = QCoreApplication::translate("report", " x ", "Size divider");
    // The first pair marks the row as computed and read-only, the second as unconditional.
    return {QCoreApplication::translate("report", "Size"),
            ReviewField::Text,
            parts.join(divider),
            {true, true},
            {false, false}};
}

} // namespace

void appendFieldSections(std::vector<FieldSection>& sections, const QString& title,
                         const std::vector<exam::Group>& groups,
                         const std::vector<exam::Average>& averages, const exam::FieldInfo& values,
                         const std::vector<workflow::Field>& fields,
                         const std::vector<workflow::Measurement>& measurements) {
    // Tags of fields that decide the visibility of others. Those fields get no row of their own;
    // their answers still reach the report through the condition flags of the dependent rows.
    std::set<QString> controlling;
    for (const workflow::Field& field : fields) {
        if (field.visibleWhen) {
            controlling.insert(field.visibleWhen->tag);
        }
    }
    // Pointers into the caller's vector, which stays unchanged during this call.
    std::vector<const workflow::Field*> taken;
    for (const workflow::Field& field : fields) {
        // A group field is kept only if the exam has at least one instance of its group; otherwise
        // its section would have no columns.
        const bool groupPresent =
            !field.group || std::any_of(groups.begin(), groups.end(),
                                        [&](const auto& g) { return g.tag == *field.group; });
        if (controlling.count(field.tag) == 0 && groupPresent) {
            taken.push_back(&field);
        }
    }

    std::size_t next = 0;
    while (next < taken.size()) {
        // A run: loose fields, then the fields of one group up to where the group changes.
        std::size_t end = next;
        // With loose a and b, then c and d in group G and e in group H, the first run is a, b, c,
        // d and the second is e. A loose field after e would start a third run. Since end advances
        // at least once, the outer loop always makes progress.
        while (end < taken.size()) {
            const workflow::Field& field = *taken[end++];
            if (field.group && (end == taken.size() || taken[end]->group != field.group)) {
                break;
            }
        }
        FieldSection section;
        // Only the first section of this call carries the title, even if the list already held
        // sections of another form.
        if (next == 0) {
            section.title = title;
        }
        // After this loop k is at the first group field of the run, or at end if the run has only
        // loose fields. From k on, all fields belong to the same group.
        std::size_t k = next;
        for (; k < end && !taken[k]->group; ++k) {
            section.fields.push_back(fieldRow(*taken[k], boost::none, fields, values));
        }
        if (k < end) {
            const QString& group = *taken[k]->group;
            const bool sized = hasSize(measurements, group);
            for (const exam::Group& instance : groups) {
                if (instance.tag != group) {
                    continue;
                }
                FieldColumn column{instance.name(), {}};
                // The test depends on the group alone, so either all its columns start with a size
                // row or none does, and the rows stay aligned across instances.
                if (sized) {
                    column.fields.push_back(sizeRow(instance, averages));
                }
                for (std::size_t g = k; g < end; ++g) {
                    // The whole form is passed, not just the taken fields: conditionKey must find
                    // the controlling fields, which were left out above, to read their answers per
                    // instance.
                    column.fields.push_back(fieldRow(*taken[g], instance.ref(), fields, values));
                }
                section.columns.push_back(std::move(column));
            }
        }
        sections.push_back(std::move(section));
        next = end;
    }
}

std::vector<FieldSection> indicationSections(
    const std::vector<exam::Group>& groups, const std::vector<exam::Average>& averages,
    const exam::FieldInfo& indicationValues, const std::vector<workflow::Field>& indicationFields,
    const std::vector<workflow::Measurement>& measurements) {
    std::vector<FieldSection> sections;
    appendFieldSections(sections, indicationsTitle(), groups, averages, indicationValues,
                        indicationFields, measurements);
    return sections;
}

std::vector<FieldSection> findingSections(const std::vector<exam::Group>& groups,
                                          const std::vector<exam::Average>& averages,
                                          const exam::FieldInfo& impressionValues,
                                          const std::vector<workflow::Field>& impressionFields,
                                          const std::vector<workflow::Measurement>& measurements) {
    std::vector<FieldSection> sections;
    appendFieldSections(sections, findingsTitle(), groups, averages, impressionValues,
                        impressionFields, measurements);
    return sections;
}

std::vector<FieldSection> indicationAndFindingSections(
    const std::vector<exam::Group>& groups, const CaptureRefs& captures,
    const std::vector<exam::Average>& averages, const exam::FieldInfo& indicationValues,
    const exam::FieldInfo& impressionValues, const std::vector<workflow::Field>& indicationFields,
    const std::vector<workflow::Field>& impressionFields,
    const std::vector<workflow::Measurement>& measurements,
    const std::vector<workflow::CombinedPictogram>& combinedPictograms) {
    std::vector<FieldSection> sections;
    appendFieldSections(sections, indicationsTitle(), groups, averages, indicationValues,
                        indicationFields, measurements);
    // Index of the first finding section, if the next call appends any.
    const std::size_t n = sections.size();
    appendFieldSections(sections, findingsTitle(), groups, averages, impressionValues,
                        impressionFields, measurements);
    // Without a finding section there is no place for pictogram rows, and sections[n] below would
    // be out of range.
    if (sections.size() == n) {
        return sections;
    }
    // Names from all captures are collected in one set, so a pictogram placed on several captures
    // counts once.
    std::set<QString> stored;
    for (const exam::Capture& capture : captures) {
        for (const exam::CapturePictogram& pictogram : capture.pictograms) {
            stored.insert(pictogram.name);
        }
    }
    std::vector<ReviewField> rows;
    for (const workflow::CombinedPictogram& combined : combinedPictograms) {
        // One match is enough, and several matches still give a single row.
        const bool used = std::any_of(combined.uses.begin(), combined.uses.end(),
                                      [&](const auto& ref) { return stored.count(ref.id) > 0; });
        if (used) {
            // The row has no title, and its value holds the combined pictogram's id rather than a
            // text to show.
            rows.push_back({QString(),
                            ReviewField::PictogramImage,
                            combined.id,
                            {false, false},
                            {false, false}});
        }
    }
    auto& fields = sections[n].fields;
    // Inserting at the front keeps the order of the combined pictograms and puts them before the
    // loose rows. Columns are not touched.
    fields.insert(fields.begin(), rows.begin(), rows.end());
    return sections;
}

FieldSection notesSection(const QString& title, const exam::FieldInfo& values) {
    // Read under the fixed key "notes". If nothing is stored, the row still appears, without a
    // value.
    const auto stored = values.texts.find("notes");
    boost::optional<QString> value;
    if (stored != values.texts.end()) {
        value = stored->second;
    }
    return {title,
            {{QCoreApplication::translate("report", "Notes"),
              ReviewField::Text,
              std::move(value),
              {false, false},
              {false, false}}},
            {}};
}

// Both sections are returned whether or not notes exist, indications first.
std::vector<FieldSection> noteSections(const exam::FieldInfo& indicationValues,
                                       const exam::FieldInfo& impressionValues) {
    return {notesSection(indicationsTitle(), indicationValues),
            notesSection(findingsTitle(), impressionValues)};
}

} // namespace qov::report
