#pragma once

// Recorded frames for the simulated scanner: a directory with "info.yml" and one raw file
// per frame, loaded into images, and replaced as a whole by a zip archive. Every job runs on
// the loader's own thread, in posting order.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qov {
class Image;
} // namespace qov

namespace qov::driver {

class TestData {
public:
    using Images = std::vector<std::shared_ptr<const Image>>;
    /// Called on the loader's thread; the list is valid only during the call.
    using Callback = std::function<void(const Images&)>;

    /// Loads the directory (which it does not create) on its own thread.
    explicit TestData(std::string directory);
    /// Runs the jobs already posted, then joins the thread.
    ~TestData();
    TestData(const TestData&) = delete;
    TestData& operator=(const TestData&) = delete;

    /// The callback receives the current list; one posted after construction sees the
    /// initial load.
    void requestImages(Callback callback);
    /// Unpacks the archive and, only when that succeeds, makes it the directory's content;
    /// then reloads. The callback receives the list in either case.
    void updateImages(std::vector<std::uint8_t> archive, Callback callback);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace qov::driver
