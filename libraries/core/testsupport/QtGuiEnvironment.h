#pragma once

// A Qt GUI application for GL test programs that exists only while the tests run, so that
// listing the tests needs no display. Header-only: the test programs that use it link
// Qt Gui and the resources themselves.

#include "resources/Resources.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <memory>

namespace qov::test {

class QtGuiEnvironment : public ::testing::Environment {
public:
    /// `name` must outlive the environment (a string literal).
    explicit QtGuiEnvironment(char* name) : argv_{name, nullptr} {}

    void SetUp() override {
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
        resources::initialise();
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QGuiApplication> app_;
};

} // namespace qov::test
