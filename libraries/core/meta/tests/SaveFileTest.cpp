/*
 * Checks that saving replaces a file as a whole or not at all, on real files in a scratch
 * directory made for each test. After success the target holds the new text with its old
 * permissions; after failure the old content is untouched. In both cases the directory is counted
 * to show that no helper file remains.
 */
#include "core/meta/SaveFile.h"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qov::meta {
namespace {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

int entriesIn(const std::string& directory) {
    int count = 0;
    DIR* dir = ::opendir(directory.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        // The comparison adds 1 or 0. Skipping names that begin with a dot leaves out the "." and
        // ".." entries; subdirectories count as one entry and are not entered.
        count += entry->d_name[0] != '.';
    }
    ::closedir(dir);
    return count;
}

class SaveFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array and is copied only after the call.
        char pattern[] = "/tmp/qov-save-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override { (void)std::system(("rm -rf '" + directory + "'").c_str()); }

    std::string directory;
};

TEST_F(SaveFile, replacesTheFileAndKeepsItsPermissions) {
    const std::string path = directory + "/script.yml";
    saveText(path, "old\n");
    // The file must exist before its mode can be set, hence the first save.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    saveYaml(path, YAML::Load("a: 1\nb: [x]"));
    EXPECT_EQ(readFile(path), "a: 1\nb: [x]\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entriesIn(directory), 1) << "no temporary file is left behind";
}

TEST_F(SaveFile, failureNamesThePathAndLeavesTheOldFile) {
    const std::string missing = directory + "/no/such/dir/script.yml";
    try {
        saveText(missing, "x");
        FAIL() << "saved into a missing directory";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }

    // A directory cannot be replaced by a file: the rename fails after the write.
    const std::string target = directory + "/target";
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    const std::string inside = target + "/kept";
    // The file inside shows that the failed save leaves the directory's contents alone. The final
    // count sees only `target` itself.
    saveText(inside, "kept");
    EXPECT_THROW(saveText(target, "new"), std::runtime_error);
    EXPECT_EQ(readFile(inside), "kept");
    EXPECT_EQ(entriesIn(directory), 1);
}

} // namespace
} // namespace qov::meta
