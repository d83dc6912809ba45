#include "gui/measure/PinnedLabels.h"

#include <QSortFilterProxyModel>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace qov::measure {
namespace {

// Any Qt object with a bool change signal serves as the spectrum-is-M source.
struct Source {
    QSortFilterProxyModel owner;
    PropertyQt<bool> spectrumIsM{&owner, &QSortFilterProxyModel::dynamicSortFilterChanged, true};
};

TEST(PinnedLabels, FollowsTheSpectrumModeFromItsInitialValue) {
    Source source;
    PinnedLabels labels(source.spectrumIsM);
    EXPECT_TRUE(labels.spectrumIsM());
    source.spectrumIsM.set(false);
    EXPECT_FALSE(labels.spectrumIsM());
}

TEST(PinnedLabels, CaptureKnowsOnlyTheImageAndSpectrumLists) {
    Source source;
    const PinnedLabels labels(source.spectrumIsM);
    EXPECT_TRUE(labels.labelCapture(0).empty());
    EXPECT_TRUE(labels.labelCapture(1).empty());
    const struct {
        int context;
        const char* message;
    } unknown[] = {{2, "Unknown context type: 2"},
                   {5, "Unknown context type: -1"},
                   {-3, "Unknown context type: -1"}};
    for (const auto& c : unknown) {
        try {
            labels.labelCapture(c.context);
            ADD_FAILURE() << "context " << c.context << " was accepted";
        } catch (const std::logic_error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace qov::measure
