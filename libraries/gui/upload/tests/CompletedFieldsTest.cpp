// The lines of a report section and the images of a completed exam.

#include "gui/upload/CompletedFields.h"
#include "core/testsupport/ModelLog.h"
#include "gui/upload/CompletedImages.h"
#include "gui/upload/RangeBetweenIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace qov::upload {
namespace {

// Both flag pairs are fixed at false and options default to none, so the cases below differ only
// in title, kind, value and options.
ReviewField field(const char* title, ReviewField::Kind kind, boost::optional<QString> value,
                  std::vector<report::FieldOption> options = {}) {
    return ReviewField(title, kind, std::move(value), {false, false}, {false, false},
                       std::move(options));
}

// A Text field shows its value, or an empty text when it has none. Both choice kinds ignore the
// value and join the labels of the ticked options, so a stored value with nothing ticked still
// gives an empty text. A pictogram gives an empty text even with a value and ticked options.
TEST(CompletedFields, ValueTextFollowsTheKind) {
    // Ticked are a and c, which gives "a, c" in option order. SingleChoice does not stop at the
    // first ticked option.
    const std::vector<report::FieldOption> options{{"a", true}, {"b", false}, {"c", true}};
    const struct {
        ReviewField field;
        const char* text;
    } cases[] = {
        {field("t", ReviewField::Text, QString("typed")), "typed"},
        {field("t", ReviewField::Text, boost::none), ""},
        {field("s", ReviewField::SingleChoice, QString("ignored"), {{"a", false}}), ""},
        {field("m", ReviewField::MultipleChoice, boost::none, options), "a, c"},
        {field("s", ReviewField::SingleChoice, boost::none, options), "a, c"},
        {field("p", ReviewField::PictogramImage, QString("x"), options), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fieldValueText(c.field), c.text) << c.field.title.toStdString() << c.field.kind;
    }
}

// The new list is compared row by row with the old one: a row present in both signals only the
// roles that differ, and surplus rows are inserted or removed at the end. The log writes a change
// as row and roles, an insertion or removal as first..last.
TEST(CompletedFields, SetFieldsUpdatesInPlaceAndChangesOnlyTheEnd) {
    const std::vector<ReviewField> two{field("A", ReviewField::Text, QString("1")),
                                       field("B", ReviewField::Text, QString("2"))};
    CompletedFields model(two);
    // The tester has to stay alive to the end, because it checks the model's consistency at each
    // signal that follows.
    const auto tester = test::checkModel(&model);
    test::SignalLog log(&model);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(1, 0).data(257).toString(), "B");
    EXPECT_EQ(model.index(1, 0).data(258).toString(), "2");
    // 259 lies past the two roles a field has, title at 257 and value at 258, so it yields an
    // invalid variant.
    EXPECT_FALSE(model.index(0, 0).data(259).isValid());

    model.setFields(two);
    EXPECT_EQ(log.take(), QStringList{});

    std::vector<ReviewField> changed = two;
    changed[1].value = QString("3");
    model.setFields(changed);
    EXPECT_EQ(log.take(), QStringList{"change 1 [258]"});

    // Row 0 differs in title and value, so both roles are reported. Row 1 still holds "3" and
    // stays silent. The two appended fields arrive as one insertion, 2..3.
    changed[0] = field("Z", ReviewField::Text, QString("9"));
    changed.push_back(field("C", ReviewField::Text, QString("4")));
    changed.push_back(field("D", ReviewField::Text, QString("5")));
    model.setFields(changed);
    EXPECT_EQ(log.take(), (QStringList{"change 0 [257,258]", "insert 2..3"}));

    // Going from four rows to one removes 1..3 in a single step, and the unchanged row 0 gives no
    // signal.
    changed.resize(1);
    model.setFields(changed);
    EXPECT_EQ(log.take(), QStringList{"remove 1..3"});
    EXPECT_EQ(model.index(0, 0).data(257).toString(), "Z");
}

// A context with a range is what makes a capture count as cine; a still has no context at all.
// Each call draws a new id, so captures can be told apart by id alone.
exam::Capture capture(bool cine) {
    exam::Capture c;
    c.id = QUuid::createUuid();
    if (cine) {
        exam::Context context;
        context.range = exam::ImageRange{};
        c.contexts.push_back(context);
    }
    return c;
}

// Rows run through the sessions in order and skip each capture whose id is in its own session's
// trash. The middle session is trashed completely and adds no row, so the last session's capture
// directly follows those of the first.
TEST(CompletedImages, OneRowPerCaptureNotTrashedInSessionOrder) {
    auto exam = std::make_shared<exam::Exam>();
    exam->id = QUuid::createUuid();
    exam::Session first;
    first.id = QUuid::createUuid();
    first.captures = {capture(false), capture(true), capture(false)};
    // The second id matches no capture, and such a stray entry must not hide anything.
    first.trash = {first.captures[0].id, QUuid::createUuid()};
    exam::Session allTrashed;
    allTrashed.id = QUuid::createUuid();
    allTrashed.captures = {capture(true)};
    allTrashed.trash = {allTrashed.captures[0].id};
    exam::Session last;
    last.id = QUuid::createUuid();
    last.captures = {capture(false)};
    exam->sessions = {first, allTrashed, last};

    CompletedImages model(exam);
    const auto tester = test::checkModel(&model);
    EXPECT_EQ(model.examID(), exam->id);
    const std::vector<const exam::Capture*> shown{&first.captures[1], &first.captures[2],
                                                  &last.captures[0]};
    const std::vector<const exam::Session*> sessions{&first, &first, &last};
    ASSERT_EQ(model.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = model.index(row, 0);
        const QUuid id = shown[static_cast<std::size_t>(row)]->id;
        EXPECT_EQ(index.data(257).toUuid(), id);
        // The address is built from the exam, session and capture ids in that order.
        // QUuid::toString keeps the braces, so whatever parses the address has to accept them.
        EXPECT_EQ(index.data(258).toString(),
                  "image://completed/" + exam->id.toString() + "/" +
                      sessions[static_cast<std::size_t>(row)]->id.toString() + "/" + id.toString());
        // Of the three rows shown only the first is the capture with a range; the other cine
        // capture sits in the trashed session.
        EXPECT_EQ(index.data(259).toBool(), row == 0);
    }
    EXPECT_TRUE(model.index(0, 0).data(258).toString().startsWith("image://completed/{"));

    test::SignalLog log(&model);
    // Setting the exam already shown is silent. The copy under a new id and the way back each
    // reset the model.
    model.setExam(exam);
    EXPECT_EQ(log.take(), QStringList{});
    auto other = std::make_shared<exam::Exam>(*exam);
    other->id = QUuid::createUuid();
    model.setExam(other);
    model.setExam(exam);
    EXPECT_EQ(log.take(), (QStringList{"reset", "reset"}));
    model.setExam(nullptr);
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.examID().isNull());

    CompletedImages empty(nullptr);
    EXPECT_EQ(empty.rowCount(), 0);
    EXPECT_TRUE(empty.examID().isNull());
}

// The range filters the captures by whether their id is in the list, so the result follows the
// order of the captures and not that of the ids.
TEST(RangeBetweenIds, ChosenOrNotChosen) {
    const std::vector<exam::Capture> captures{capture(false), capture(false), capture(false)};
    // The ids are listed back to front; asking for the chosen ones still gives capture 0 before
    // capture 2.
    const std::vector<QUuid> ids{captures[2].id, captures[0].id};
    auto collect = [&](bool chosen) {
        std::vector<QUuid> out;
        for (const exam::Capture& c : exam::rangeBetweenIds(ids, chosen, captures)) {
            out.push_back(c.id);
        }
        return out;
    };
    EXPECT_EQ(collect(false), std::vector<QUuid>{captures[1].id});
    EXPECT_EQ(collect(true), (std::vector<QUuid>{captures[0].id, captures[2].id}));
    // With every capture chosen, the range of those not chosen must be empty from the start, with
    // begin equal to end.
    const std::vector<QUuid> all{captures[0].id, captures[1].id, captures[2].id};
    const auto none = exam::rangeBetweenIds(all, false, captures);
    EXPECT_TRUE(none.begin() == none.end());
}

} // namespace
} // namespace qov::upload
