/*
 * Builds one display row from a workflow field and the exam's stored values. Both fieldRow
 * overloads first settle the storage key and the condition flags, then hand over to rowWith, which
 * picks the value map and row kind by field type. Group fields are stored under composite keys
 * made by groupedKey, and conditionKey decides whether a condition reads such a key or the bare
 * tag. A condition that is not met only sets a flag; the row is still built.
 */
#include "gui/report/FieldRows.h"

#include "core/enums/Names.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace qov::report {

namespace {

// The source text itself is the lookup key within this context; Qt returns it unchanged when no
// translation is found.
QString fieldText(const std::string& text) {
    return QCoreApplication::translate("workflow field text", text.c_str());
}

// Options keep the order of the workflow's choices, and selection is tested by tag, not by the
// displayed text.
std::vector<FieldOption> choiceOptions(const std::vector<workflow::Choice>& choices,
                                       const std::function<bool(const QString&)>& isSelected) {
    std::vector<FieldOption> options;
    options.reserve(choices.size());
    for (const workflow::Choice& choice : choices) {
        options.push_back({fieldText(choice.text), isSelected(choice.tag)});
    }
    return options;
}

/// The condition flags of a field, its deciding answer read under `conditionKey`.
ReviewField::FlagPair conditionFlags(const boost::optional<workflow::VisibleWhen>& visibleWhen,
                                     const QString& conditionKey, const exam::FieldInfo& values) {
    if (!visibleWhen) {
        return {false, false};
    }
    // A deciding answer that was never stored counts as not met, just like a different answer.
    const auto found = values.texts.find(conditionKey.toStdString());
    return {true, found != values.texts.end() && found->second == visibleWhen->is};
}

ReviewField rowWith(const std::string& key, workflow::FieldType type, const std::string& text,
                    ReviewField::FlagPair condition, const std::vector<workflow::Choice>& choices,
                    const exam::FieldInfo& values) {
    const ReviewField::FlagPair notComputed{false, false};
    QString title = fieldText(text);

    switch (type) {
    case workflow::FieldType::choice: {
        const auto stored = values.texts.find(key);
        // One text is stored per single-choice field, the tag of the chosen option. A stored tag
        // that matches no choice leaves all options unselected.
        auto selected = [&](const QString& tag) {
            return stored != values.texts.end() && stored->second == tag;
        };
        return {std::move(title), ReviewField::SingleChoice,       boost::none, notComputed,
                condition,        choiceOptions(choices, selected)};
    }
    case workflow::FieldType::option: {
        // Each option has its own flag under "key|tag": option "left" of field "side" is read at
        // "side|left". A missing flag and a stored false both mean not selected.
        auto selected = [&](const QString& tag) {
            const auto flag = values.flags.find(key + "|" + tag.toStdString());
            return flag != values.flags.end() && flag->second;
        };
        return {std::move(title), ReviewField::MultipleChoice,     boost::none, notComputed,
                condition,        choiceOptions(choices, selected)};
    }
    case workflow::FieldType::text:
    case workflow::FieldType::notes: {
        const auto stored = values.texts.find(key);
        // Stays absent when nothing is stored, so an answer stored as empty text can still be told
        // from no answer.
        boost::optional<QString> value;
        if (stored != values.texts.end()) {
            value = stored->second;
        }
        return {std::move(title), ReviewField::Text, std::move(value), notComputed, condition};
    }
    case workflow::FieldType::date: {
        const auto stored = values.dates.find(key);
        boost::optional<QDate> date;
        if (stored != values.dates.end()) {
            date = stored->second;
        }
        return {std::move(title), ReviewField::Text, shortDateText(date), notComputed, condition};
    }
    }
    // Each case above returns, so only a type value outside the enumerators gets here. The switch
    // has no default, which lets compilers warn when a new enumerator is not handled.
    throw std::runtime_error("Unknown field type " + std::to_string(static_cast<int>(type)) +
                             " at " + key);
}

} // namespace

ReviewField fieldRow(const std::string& key, workflow::FieldType type, const std::string& text,
                     const boost::optional<workflow::VisibleWhen>& visibleWhen,
                     const std::vector<workflow::Choice>& choices, const exam::FieldInfo& values) {
    const QString bareTag = visibleWhen ? visibleWhen->tag : QString();
    return rowWith(key, type, text, conditionFlags(visibleWhen, bareTag, values), choices, values);
}

ReviewField fieldRow(const workflow::Field& field, const boost::optional<exam::GroupRef>& instance,
                     const std::vector<workflow::Field>& form, const exam::FieldInfo& values) {
    // For tag "side" in instance 2 of group "cyst" the answer is read at "cyst|2|side"; without an
    // instance it is read at "side".
    const QString key = instance ? groupedKey(*instance, field.tag) : field.tag;
    const QString deciding =
        field.visibleWhen ? conditionKey(field.visibleWhen->tag, instance, form) : QString();
    return rowWith(key.toStdString(), field.type, field.text,
                   conditionFlags(field.visibleWhen, deciding, values), field.choices, values);
}

QString groupedKey(const exam::GroupRef& instance, const QString& tag) {
    // The three-argument arg() replaces all placeholders in one pass, so a "%2" inside a tag is
    // not expanded again.
    return QStringLiteral("%1|%2|%3").arg(instance.tag, QString::number(instance.index), tag);
}

QString conditionKey(const QString& tag, const boost::optional<exam::GroupRef>& instance,
                     const std::vector<workflow::Field>& form) {
    // Both group and tag must match: a field in "cyst" that depends on a loose field falls back to
    // the bare tag, since that answer is stored once for all instances.
    const bool inGroup =
        instance && std::any_of(form.begin(), form.end(), [&](const workflow::Field& field) {
            return field.group && *field.group == instance->tag && field.tag == tag;
        });
    return inGroup ? groupedKey(*instance, tag) : tag;
}

ReviewField patientFieldRow(const workflow::PatientField& field, const exam::FieldInfo& values) {
    // A tag without a name gives an empty key, and the lookup goes on with it.
    const auto name = enums::tryToString(field.tag);
    return fieldRow(name ? std::string(*name) : std::string(), field.type, field.text, boost::none,
                    field.choices, values);
}

boost::optional<QString> shortDateText(const boost::optional<QDate>& date) {
    if (!date) {
        return boost::none;
    }
    // The text follows the device's settings, so it suits display but not storage or parsing.
    return QLocale::system().toString(*date, QLocale::ShortFormat);
}

QString indicationsTitle() {
    return QCoreApplication::translate("report", "Indications");
}

QString findingsTitle() {
    return QCoreApplication::translate("report", "Findings");
}

QString demographicsTitle() {
    return QCoreApplication::translate("report", "Patient Demographics");
}

} // namespace qov::report
