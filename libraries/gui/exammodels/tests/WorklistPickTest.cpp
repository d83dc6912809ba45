// A worklist item picked for the exam in progress: what it replaces, what it keeps of the
// typed fields, and what a retyped patient keeps of its order.

#include "gui/exammodels/CurrentExam.h"

#include "core/testsupport/EventLoop.h"
#include "gui/exammodels/testing/FakeStorage.h"
#include "gui/exammodels/tests/ExamSources.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qov::model {
namespace {

using exam::FieldCategory;

/// Item A: a scheduled order with its study, physicians and step.
exam::FieldInfo itemA() {
    // Has a value for each of the order texts listed below, so any of them left behind by mistake
    // shows up in a comparison.
    exam::FieldInfo item;
    item.texts = {{"last name", "Alpha"},
                  {"first name", "Ann"},
                  {"patient id", "A-1"},
                  {"gender", "female"},
                  {"accession number", "ACC-A"},
                  {"referring physician", "Ref^Anna"},
                  {"requesting physician", "Req^Anna"},
                  {"requested procedure id", "RP-A"},
                  {"study instance uid", "1.2.826.0.1.3680043.2.1125.1"},
                  {"admission id", "ADM-A"},
                  {"allergies", "latex"},
                  {"institution name", "Hospital A"},
                  {"scheduled procedure step id", "SPS-A"},
                  {"modality", "US"}};
    item.dates = {{"date of birth", QDate(1970, 1, 2)}};
    // The step's date and its time are two separate entries, each a full date and time, and the
    // date entry is set to midnight. Both have to go when the order is dropped.
    item.dateTimes = {
        {"scheduled procedure step start date", QDateTime(QDate(2026, 12, 15), QTime(0, 0))},
        {"scheduled procedure step start time", QDateTime(QDate(2026, 12, 15), QTime(8, 30))}};
    return item;
}

/// Item B: another patient's order, without most of A's attributes.
exam::FieldInfo itemB() {
    // The requesting physician is the one order text that B shares with A. The first name, the
    // birth date, the step and the rest are missing, so a second pick that merely overwrote would
    // leave A's values there.
    exam::FieldInfo item;
    item.texts = {{"last name", "Beta"},
                  {"patient id", "B-2"},
                  {"accession number", "ACC-B"},
                  {"requesting physician", "Req^Bob"}};
    return item;
}

/// The worklist fields of A that the form does not edit.
const char* const orderTexts[] = {"referring physician",
                                  "requesting physician",
                                  "requested procedure id",
                                  "study instance uid",
                                  "admission id",
                                  "allergies",
                                  "institution name",
                                  "scheduled procedure step id",
                                  "modality"};

/// The values as one line each, for readable failures.
std::string describe(const exam::FieldInfo& fields) {
    // A key with an empty value still gives a line, so a field that was cleared but not removed
    // differs from one that is absent.
    std::string text;
    const auto add = [&](const auto& values, const auto& show) {
        for (const auto& [key, value] : values) {
            text += key + " = " + show(value).toStdString() + "\n";
        }
    };
    add(fields.texts, [](const QString& v) { return v; });
    add(fields.dates, [](const QDate& v) { return v.toString(Qt::ISODate); });
    add(fields.integers, [](std::int32_t v) { return QString::number(v); });
    add(fields.dateTimes, [](const QDateTime& v) { return v.toString(Qt::ISODate); });
    add(fields.flags, [](bool v) { return QString(v ? "true" : "false"); });
    return text;
}

// The exam is declared last because it is built from storage and users. It is therefore also
// destroyed before them.
class WorklistPickTest : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the exam already exists when the user
    // signs in and has to pick up the operator's name from the change.
    WorklistPickTest() {
        auto signedIn = std::make_shared<cloud::UserInfo>();
        signedIn->email = "op@example.org";
        signedIn->first_name = QString("Ann");
        signedIn->last_name = QString("Lee");
        users.user.set(signedIn);
    }

    void type(const char* tag, const QVariant& value) {
        // Takes the same path as an edit in the form, one field at a time.
        exam.fieldChanged(FieldCategory::patient, tag, value);
    }

    // Reads the published exam anew on each call. Don't keep the reference across a change, since
    // the exam may then publish another object.
    const exam::FieldInfo& patient() const { return exam.published()->patient; }

    /// `values` with the fields the exam stamps.
    static exam::FieldInfo stamped(exam::FieldInfo values) {
        // The station is the name passed to startNewExam() or resumeExam(), and the operator is
        // the signed-in user of the fixture. A test that passes another station name has to expect
        // it here too.
        values.texts["station name"] = "Station 4";
        values.texts["operator first name"] = "Ann";
        values.texts["operator last name"] = "Lee";
        return values;
    }

    test::FakeStorage storage;
    test::UserSource users;
    CurrentExam exam{[] { return true; }, &storage, FunctionQueue::create(&users), users.user};
};

TEST_F(WorklistPickTest, APickKeepsWhatNoItemCarriesAndTwoPicksNeverMix) {
    exam.startNewExam(test::workflowOf("obstetrics"), test::probe(), boost::none, "Station 4");
    // Typed before the pick: fields no worklist item carries, and two that items carry.
    type("operator id", QString("OP-3"));
    type("lmp", QDate(2026, 3, 1));
    type("edd", QDate(2026, 12, 6));
    type("date input type", QString("lmp"));
    type("study id", QString("S-9"));
    type("smoker", true);
    // These last two are fields that worklist items can carry, so a pick must drop them even when
    // the item has no value of its own. B has neither, and the typed values must not come back
    // with it.
    type("first name", QString("Typed"));
    type("referring physician", QString("Dr Typed"));

    // What should survive a pick: the typed values above without the first name and the referring
    // physician.
    exam::FieldInfo typed;
    typed.texts = {{"operator id", "OP-3"}, {"date input type", "lmp"}, {"study id", "S-9"}};
    typed.dates = {{"lmp", QDate(2026, 3, 1)}, {"edd", QDate(2026, 12, 6)}};
    typed.flags = {{"smoker", true}};
    const auto withTyped = [&](exam::FieldInfo item) {
        for (const auto& [key, value] : typed.texts) {
            item.texts[key] = value;
        }
        // insert() would keep the item's date for a key present in both, but the items bring only
        // a birth date, so the typed dates go in unchanged.
        item.dates.insert(typed.dates.begin(), typed.dates.end());
        item.flags = typed.flags;
        return stamped(item);
    };

    // Made after the typing, so it counts the signal of the pick alone.
    QSignalSpy loaded(&exam, &CurrentExam::examFieldsLoaded);
    exam.replacePatientFields(itemA());
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(describe(patient()), describe(withTyped(itemA())));

    // The second pick: nothing of A stays, what was typed does.
    exam.replacePatientFields(itemB());
    // Compares the whole patient, so A's first name, birth date, allergies and scheduled step are
    // all shown to be gone.
    EXPECT_EQ(describe(patient()), describe(withTyped(itemB())));
}

// Changing the picked patient's id drops what only the worklist gave; other corrections
// keep it, and values typed without a pick are never dropped.
TEST_F(WorklistPickTest, ARetypedPatientIdDropsTheOrderOfThePickedPatient) {
    // Where the patient's values came from before the edit: picked from the worklist in this exam,
    // stored with an exam that is resumed, or typed by hand. The same new patient id drops the
    // order in the first two cases and nothing in the third.
    enum class From { pick, resume, typing };
    struct Case {
        const char* name;
        From from;
        const char* tag;
        QVariant value;
        bool dropped;
    };
    const Case cases[] = {
        {"a corrected name", From::pick, "last name", QString("Alfa"), false},
        {"a corrected birth date", From::pick, "date of birth", QDate(1970, 2, 1), false},
        {"a corrected accession number", From::pick, "accession number", QString("ACC-2"), false},
        {"another patient id", From::pick, "patient id", QString("B-9"), true},
        {"a cleared patient id", From::pick, "patient id", QString(), true},
        {"another patient id in a resumed exam", From::resume, "patient id", QString("B-9"), true},
        {"another patient id, nothing picked", From::typing, "patient id", QString("B-9"), false},
    };
    // The cases share one exam object, so each begins by starting or resuming an exam, which
    // replaces what the case before it left.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto workflow = test::workflowOf("obstetrics");
        switch (c.from) {
        case From::pick:
            exam.startNewExam(workflow, test::probe(), boost::none, "Station 4");
            exam.replacePatientFields(itemA());
            break;
        case From::resume: {
            auto stored = std::make_shared<exam::Exam>();
            stored->id = QUuid::createUuid();
            // Nothing is picked in this case. The exam comes with the order already among its
            // stored fields, so the drop has to follow from those values and not from a pick
            // remembered in memory.
            stored->patient = stamped(itemA());
            exam.resumeExam(workflow, test::probe(), boost::none, stored, "Station 4");
            break;
        }
        case From::typing:
            // Everything but the study UID, which only a worklist item gives.
            exam.startNewExam(workflow, test::probe(), boost::none, "Station 4");
            // The loop binds to a member of the temporary item, which keeps the whole item alive
            // until the loop ends.
            for (const auto& [key, value] : itemA().texts) {
                if (key != "study instance uid") {
                    type(key.c_str(), value);
                }
            }
            type("date of birth", itemA().dates.at("date of birth"));
            break;
        }
        // No worklist item carries the operator id, so it has to survive in each case, the dropped
        // orders included.
        type("operator id", QString("OP-3"));
        type(c.tag, c.value);

        exam::FieldInfo expected = stamped(itemA());
        // The typing case lacks what was not typed: the study UID and the two step times.
        if (c.from == From::typing) {
            expected.texts.erase("study instance uid");
            expected.dateTimes.clear(); // the form has no scheduled step
        }
        expected.texts["operator id"] = "OP-3";
        if (c.value.type() == QVariant::Date) {
            expected.dates[c.tag] = c.value.toDate();
        } else if (c.value.toString().isEmpty()) {
            // Clearing a text removes its key, so the cleared patient id must be absent and not
            // empty.
            expected.texts.erase(c.tag);
        } else {
            expected.texts[c.tag] = c.value.toString();
        }
        // What goes is the nine order texts and both step times. The name, gender, birth date and
        // accession number stay even under the new patient id, because the form edits them. With
        // "B-9" the result still has "Alpha", "ACC-A" and 1970-01-02.
        if (c.dropped) {
            for (const char* tag : orderTexts) {
                expected.texts.erase(tag);
            }
            expected.dateTimes.clear();
        }
        EXPECT_EQ(describe(patient()), describe(expected));

        // The retyped id set back does not bring the order back.
        if (c.dropped) {
            // Types the picked id again, so a model that merely hid the order while the ids
            // differed would show the study UID once more.
            type("patient id", QString("A-1"));
            EXPECT_EQ(patient().texts.count("study instance uid"), 0u);
        }
    }
}

} // namespace
} // namespace qov::model
