/*
 * Checks that an ImageWrapper can be stored in a QVariant and copied through Qt's meta-type
 * system. In each copy the pointer must equal the original, which shows that the image list is
 * shared and not duplicated.
 */
#include "gui/imageutilities/ImageWrapper.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QObject>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace qov {
namespace {

TEST(ImageWrapper, TravelsThroughQtUnderItsQualifiedName) {
    // Must come first: QMetaType::type finds a type by name only once that name is registered.
    registerImageWrapper();
    EXPECT_EQ(QMetaType::type("qov::ImageWrapper"), qMetaTypeId<ImageWrapper>());

    const auto images = std::make_shared<const std::vector<Image>>();
    const QVariant full = QVariant::fromValue(ImageWrapper(images));
    EXPECT_EQ(full.value<ImageWrapper>().images, images) << "copies share the images";
    const QVariant empty = QVariant::fromValue(ImageWrapper());
    EXPECT_FALSE(empty.value<ImageWrapper>().images);

    // A queued copy made by the meta-type system keeps the same shared list.
    void* copy = QMetaType::create(QMetaType::type("qov::ImageWrapper"), full.constData());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<ImageWrapper*>(copy)->images, images);
    // The copy was allocated by QMetaType::create, so it has to be released through the same type.
    QMetaType::destroy(qMetaTypeId<ImageWrapper>(), copy);
}

} // namespace
} // namespace qov
