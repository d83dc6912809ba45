#pragma once

// The store contract's fixture, over the folder store and over the test store of the exam
// models; its tests are split over two sources, which compile apart.

#include "tools/examstore/ExamStore.h"
#include "tools/examstore/tests/StoreFixtures.h"

#include "gui/exammodels/testing/FakeStorage.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace qov::examstore::test {

template <class Store>
std::unique_ptr<Store> makeStore(const QString& folder);

template <>
inline std::unique_ptr<ExamStore> makeStore<ExamStore>(const QString& folder) {
    return std::make_unique<ExamStore>(folder);
}

template <>
inline std::unique_ptr<qov::test::FakeStorage> makeStore<qov::test::FakeStorage>(const QString&) {
    return std::make_unique<qov::test::FakeStorage>();
}

template <class Store>
class StoreContract : public ::testing::Test {
protected:
    void TearDown() override { answers.check(); }

    QTemporaryDir folder;
    std::unique_ptr<Store> store = makeStore<Store>(folder.path());
    Answers answers;
    Ask ask{*store, answers};
    const QDateTime when{QDate(2026, 3, 2), QTime(10, 0, 0, 5), Qt::UTC};
};

struct StoreNames {
    template <class T>
    static std::string GetName(int) {
        return std::is_same_v<T, ExamStore> ? "Folder" : "Fake";
    }
};

using Stores = ::testing::Types<ExamStore, qov::test::FakeStorage>;
TYPED_TEST_SUITE(StoreContract, Stores, StoreNames);

} // namespace qov::examstore::test
