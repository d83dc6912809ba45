/*
 * Fills two menu lists, one from the measurement types and one from the current workflow, and
 * shows each through a filter built once in the constructor. Workflow, group, exam and image
 * updates change the rows in place or replace them, while the filter objects stay the same.
 * Visibility depends on two shared flags, whether a spectrum is present and whether it is in M
 * mode units, and each change of either recomputes both lists and then the choice between them. A
 * picked index goes back through the filter to a source row, which ends in a signal to create a
 * measurement or toggle a group.
 */
#include "gui/measure/menus/MeasurementsModel.h"

#include "core/enums/Names.h"
#include "gui/listmodel/ValueFilter.h"
#include "gui/listmodel/Vector.h"
#include "gui/measure/calculation/Types.h"
#include "gui/measure/results/Vocabulary.h"

#include <QCoreApplication>

#include <boost/optional/optional.hpp>

#include <utility>

namespace qov {

using workflow::MenuRolesEnum;

namespace {

// A row carries either a measurement or a group tag, and pick() decides by that which signal to
// emit. The trailing defaults let the builders below leave out the state fields.
struct MeasureEntry {
    QVariant id; ///< the type's name; invalid for a group
    boost::optional<workflow::Measurement> measurement;
    boost::optional<QString> groupTag;
    QString icon;
    QString text;
    bool visible = true;
    bool activated = false;
    int count = 0;
};

QVariant typeId(measure::Type type) {
    return QString::fromStdString(enums::toString(type));
}

QString iconPath(measure::Type type) {
    return "measure/" + measure::iconOf(static_cast<int>(type));
}

} // namespace

class MeasurementsModel::MeasurementsList : public model::Vector<MeasureEntry, MenuRolesEnum> {
public:
    using Vector::Vector;

    const std::vector<MeasureEntry>& entries() const { return items; }

    void replace(std::vector<MeasureEntry> entries) { setItems(std::move(entries)); }

    /// Applies `update(entry)` to each row and reports `role` where it returned true.
    template <class Update>
    void updateEach(MenuRolesEnum role, Update&& update) {
        // The row number is needed for the notification, and only rows whose update returned true
        // are reported, so unchanged rows cause no work in the views.
        for (std::size_t row = 0; row < items.size(); ++row) {
            if (update(items[row])) {
                notifyChanged(static_cast<int>(row), {static_cast<int>(role)});
            }
        }
    }

    // The map is kept so that an identical update returns before touching a row. Only the keys
    // matter for the flag, but a changed group value under the same key still passes the
    // comparison.
    void setActiveGroups(const std::map<QString, exam::Group>& activeGroups) {
        if (activeGroups == activeGroups_) {
            return;
        }
        activeGroups_ = activeGroups;
        updateEach(MenuRolesEnum::activated, [this](MeasureEntry& entry) {
            if (!entry.groupTag) {
                return false;
            }
            const bool activated = activeGroups_.count(*entry.groupTag) != 0;
            // std::exchange stores the new flag and returns the old one, so the row is reported on
            // false to true or true to false, but not on true to true.
            return std::exchange(entry.activated, activated) != activated;
        });
    }

protected:
    QVariant roleData(const MeasureEntry& entry, MenuRolesEnum role) const override {
        switch (role) {
        case MenuRolesEnum::icon:
            return entry.icon;
        case MenuRolesEnum::text:
            return entry.text;
        case MenuRolesEnum::activated:
            return entry.activated;
        case MenuRolesEnum::visible:
            return entry.visible;
        case MenuRolesEnum::id:
            return entry.id;
        case MenuRolesEnum::count:
            return entry.count;
        default:
            return {};
        }
    }

private:
    std::map<QString, exam::Group> activeGroups_;
};

namespace {

// Group rows have no measurement and therefore are visible on every image. A measurement needs its
// context present and its required unit, if it has one, on the y axis.
bool isVisible(const MeasureEntry& entry, bool spectrumPresent, bool spectrumIsM) {
    if (!entry.measurement) {
        return true;
    }
    const int type = static_cast<int>(entry.measurement->type);
    const ContextType context = measure::contextOf(type);
    if (context == ContextType::spectrum && !spectrumPresent) {
        return false;
    }
    const boost::optional<UnitType> required = measure::requiredUnitOf(type);
    // A type requiring cmPerS in the spectrum context is shown while spectrumIsM is false and
    // hidden when it is true, because y is then mm. The test of required comes first since
    // contextUnits throws for the vibro context.
    return !required || *required == measure::contextUnits(context, spectrumIsM).y;
}

} // namespace

MeasurementsModel::MeasurementsModel(const PropertyQt<bool>& spectrumIsM, QObject* parent)
    : QObject(parent), spectrumIsM_(spectrumIsM.get()) {
    // The slot is named by a string, so renaming setSpectrumIsM or changing its parameter has to
    // be repeated here.
    spectrumIsM.connect(this, "setSpectrumIsM", {"bool"});

    generic_ = new MeasurementsList(this);
    std::vector<MeasureEntry> entries;
    for (const measure::Type type : enums::values<measure::Type>()) {
        // These two types get no generic row; a workflow measurement of such a type is still
        // listed by setWorkflow.
        if (type == measure::Type::cross || type == measure::Type::doubleAngle) {
            continue;
        }
        workflow::Measurement measurement;
        measurement.type = type;
        measurement.select = measure::defaultSelections(type);
        MeasureEntry entry{typeId(type), measurement, boost::none, iconPath(type),
                           measure::typeLabel(type)};
        // The literal false matches the initial spectrumPresent_, so spectrum types start hidden
        // until newSpectrum reports an image.
        entry.visible = isVisible(entry, false, spectrumIsM_);
        entries.push_back(std::move(entry));
    }
    generic_->replace(std::move(entries));
    genericFilter_ = model::ValueFilter::create(generic_);

    specific_ = new MeasurementsList(this);
    specificFilter_ = model::ValueFilter::create(specific_);
}

MeasurementsModel::~MeasurementsModel() = default;

QVariant MeasurementsModel::genericList() const {
    return QVariant::fromValue(genericFilter_);
}

QVariant MeasurementsModel::specificList() const {
    return QVariant::fromValue(specificFilter_);
}

// Groups come first, then ungrouped measurements, each in workflow order. The new rows start with
// a count of 0 and not activated.
void MeasurementsModel::setWorkflow(workflow::WorkflowPtr workflow) {
    std::vector<MeasureEntry> entries;
    if (workflow) {
        for (const workflow::Group& group : workflow->groups) {
            entries.push_back({QVariant(), boost::none, group.tag, group.icon,
                               QCoreApplication::translate("workflow group", group.text.c_str())});
        }
        for (const workflow::Measurement& measurement : workflow->measurements) {
            if (measurement.group) {
                continue;
            }
            entries.push_back({typeId(measurement.type), measurement, boost::none,
                               iconPath(measurement.type), measurement.label});
        }
        // Flags are computed before the rows are handed over, so the list already holds the right
        // visibility when it is reset.
        for (MeasureEntry& entry : entries) {
            entry.visible = isVisible(entry, spectrumPresent_, spectrumIsM_);
        }
    }
    genericByDefault_ = workflow ? workflow->defaultGeneric : false;
    specific_->replace(std::move(entries));
    // Has to follow both the new default and the replaced rows, because it reads genericByDefault_
    // and the entries of specific_.
    reevaluateSpecificActive();
}

void MeasurementsModel::setActiveGroups(const std::map<QString, exam::Group>& activeGroups) {
    // Generic rows have no group tag, so this call changes none of their flags.
    generic_->setActiveGroups(activeGroups);
    specific_->setActiveGroups(activeGroups);
}

void MeasurementsModel::examUpdated(ExamPtr exam) {
    // Without a session the previous counts stay as they are; they are not set to zero.
    if (!exam || exam->sessions.empty()) {
        return;
    }
    const std::vector<exam::Average>& averages = exam->sessions.back().namedValues;
    // An average is matched by name to the measurement's tag, and its number of ids is the count:
    // three ids give 3. Rows without a tag or a matching average get 0.
    specific_->updateEach(MenuRolesEnum::count, [&averages](MeasureEntry& entry) {
        int count = 0;
        if (entry.measurement && entry.measurement->tag) {
            const QString& tag = *entry.measurement->tag;
            const auto found =
                std::find_if(averages.begin(), averages.end(),
                             [&tag](const exam::Average& average) { return average.name == tag; });
            if (found != averages.end()) {
                count = static_cast<int>(found->ids.size());
            }
        }
        return std::exchange(entry.count, count) != count;
    });
}

void MeasurementsModel::newSpectrum(ImageWrapper image) {
    // A null image list and an empty one both mean that no spectrum is present.
    const bool present = image.images && !image.images->empty();
    // A further image of the same kind changes nothing here, so a specificActive set from outside
    // survives it.
    if (std::exchange(spectrumPresent_, present) != present) {
        refreshVisibility();
    }
}

void MeasurementsModel::setSpecificActive(bool specificActive) {
    if (std::exchange(specificActive_, specificActive) != specificActive) {
        emit specificActiveChanged(specificActive_);
    }
}

void MeasurementsModel::setSpectrumIsM(bool spectrumIsM) {
    if (std::exchange(spectrumIsM_, spectrumIsM) != spectrumIsM) {
        refreshVisibility();
    }
}

void MeasurementsModel::refreshVisibility() {
    for (MeasurementsList* list : {generic_, specific_}) {
        list->updateEach(MenuRolesEnum::visible, [this](MeasureEntry& entry) {
            const bool visible = isVisible(entry, spectrumPresent_, spectrumIsM_);
            return std::exchange(entry.visible, visible) != visible;
        });
    }
    reevaluateSpecificActive();
}

void MeasurementsModel::reevaluateSpecificActive() {
    const auto& entries = specific_->entries();
    // One visible row is enough, and a group row is always visible, so a workflow with a group
    // selects the specific list unless it asks for the generic one. An empty list gives false.
    setSpecificActive(!genericByDefault_ &&
                      std::any_of(entries.begin(), entries.end(),
                                  [](const MeasureEntry& entry) { return entry.visible; }));
}

void MeasurementsModel::loadGeneric(int index) {
    pick(*genericFilter_, *generic_, index);
}

void MeasurementsModel::loadSpecific(int index) {
    pick(*specificFilter_, *specific_, index);
}

void MeasurementsModel::pick(const model::ValueFilter& filter, const MeasurementsList& list,
                             int index) {
    // The index counts filtered rows. With source rows 0 and 2 visible, index 1 means source row
    // 2, so it must be mapped before entries() is read.
    const int row = filter.sourceRow(index);
    if (row < 0 || row >= static_cast<int>(list.entries().size())) {
        return;
    }
    // Copies: a receiver may replace the lists.
    const MeasureEntry entry = list.entries()[static_cast<std::size_t>(row)];
    if (entry.measurement) {
        emit createMeasurement(*entry.measurement, {});
    } else if (entry.groupTag) {
        emit toggleGroup(*entry.groupTag);
    }
}

} // namespace qov

#include "moc_MeasurementsModel.cpp"
