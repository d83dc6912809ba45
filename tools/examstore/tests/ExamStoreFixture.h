#pragma once

// The folder store's test fixture: a store over a temporary folder, which a new store over the
// same folder replaces, and every answer checked at the end.

#include "tools/examstore/ExamStore.h"
#include "tools/examstore/tests/StoreFixtures.h"

#include "resources/Resources.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qov::examstore::test {

inline std::vector<std::uint64_t> timesOf(const patient::LoadedImages& images) {
    std::vector<std::uint64_t> times;
    for (const LoadedImage& image : images.images) {
        times.push_back(image.time());
    }
    return times;
}

class ExamStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { resources::initialise(); }

    void TearDown() override {
        store.reset();
        answers.check();
    }

    /// A new store over the same folder, once the old one has answered everything.
    void reopen() {
        store.reset();
        store = std::make_unique<ExamStore>(folder.path());
        ask = std::make_unique<Ask>(*store, answers);
    }

    QTemporaryDir folder;
    std::unique_ptr<ExamStore> store = std::make_unique<ExamStore>(folder.path());
    Answers answers;
    std::unique_ptr<Ask> ask = std::make_unique<Ask>(*store, answers);
    const QDateTime when{QDate(2026, 3, 2), QTime(10, 0), Qt::UTC};
};

} // namespace qov::examstore::test
