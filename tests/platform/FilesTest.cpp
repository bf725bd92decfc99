// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Files.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kiwabi-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    void put(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string text(const fs::path& p) { return Files::readText(p).valueOr("<unreadable>"); }
    fs::path root;
};
} // namespace

TEST_F(FilesTest, WriteReplacesByRenameAndLeavesNothingBehind) {
    fs::path f = root / "manifest.xml";
    put(f, "old");
    // A hard link keeps the old inode: a rename leaves it with the old bytes, an in-place write would not.
    ASSERT_EQ(::link(f.c_str(), (root / "old-link").c_str()), 0);
    ::chmod(f.c_str(), 0600);
    std::string big(300000, 'x');
    ASSERT_TRUE(Files::writeText(f, big));
    EXPECT_EQ(text(f), big);
    EXPECT_EQ(text(root / "old-link"), "old");
    struct stat st {};
    ::stat(f.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // the file keeps its permissions
    ASSERT_TRUE(Files::writeBytes(root / "empty", Bytes{}));
    EXPECT_EQ(Files::readBytes(root / "empty")->size(), 0u);
    EXPECT_EQ(*Files::listDirectory(root), (std::vector<std::string>{"empty", "manifest.xml", "old-link"}));
}

TEST_F(FilesTest, FailedWritesReportAndKeepTheOldState) {
    fs::create_directories(root / "dir" / "inner");
    Status s = Files::writeText(root / "dir", "data"); // a folder is in the way
    EXPECT_FALSE(s);
    EXPECT_NE(s.error().find((root / "dir").string()), std::string::npos);
    EXPECT_TRUE(Files::isDirectory(root / "dir" / "inner"));
    EXPECT_FALSE(Files::writeText(root / "missing" / "f.txt", "data"));
    EXPECT_FALSE(Files::writeText(root / "", "data"));
    EXPECT_EQ(*Files::listDirectory(root), (std::vector<std::string>{"dir"})); // no temporary left

    // A link at the target is replaced by the file; what it pointed to is left alone.
    put(root / "outside.txt", "keep");
    fs::create_symlink(root / "outside.txt", root / "dir" / "link");
    ASSERT_TRUE(Files::writeText(root / "dir" / "link", "new"));
    EXPECT_EQ(text(root / "outside.txt"), "keep");
    EXPECT_FALSE(fs::is_symlink(root / "dir" / "link"));

    auto r = Files::readBytes(root / "nope");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("nope"), std::string::npos);
    EXPECT_FALSE(Files::readBytes(root / "dir"));
}

TEST_F(FilesTest, ResolveInsideRefusesEveryWayOut) {
    fs::create_directories(root / "content" / "a");
    fs::create_directories(root / "secret");
    fs::create_symlink(root / "secret", root / "content" / "out");
    fs::create_symlink(root / "content" / "a", root / "content" / "in");
    fs::path base = root / "content";
    struct Case {
        const char* rel;
        bool ok;
        const char* expect; // relative to base
    } cases[] = {
        {"a/b.jxr", true, "a/b.jxr"},
        {"a/../b", true, "b"},
        {"new/deeper/file", true, "new/deeper/file"},
        {"in/x.ogg", true, "in/x.ogg"},
        {"..", false, ""},
        {"../secret/x", false, ""},
        {"a/../../secret", false, ""},
        {"/etc/passwd", false, ""},
        {"out/x", false, ""},
        {"out", false, ""},
    };
    for (const auto& c : cases) {
        auto r = Files::resolveInside(base, c.rel);
        EXPECT_EQ(r.ok(), c.ok) << c.rel;
        if (c.ok && r) {
            EXPECT_EQ(*r, base / c.expect) << c.rel;
        }
        if (!c.ok) {
            EXPECT_FALSE(r.error().empty()) << c.rel;
        }
    }
    EXPECT_FALSE(Files::resolveInside(base, std::string("a\0b", 3)));
}

TEST_F(FilesTest, DeleteRecursiveNeverFollowsLinks) {
    put(root / "outside" / "precious.jxr", "photo");
    put(root / "outfile.txt", "keep");
    put(root / "coll" / "1.jxr", "a");
    put(root / "coll" / "sub" / "deep" / "2_user.ogg", "b");
    fs::create_symlink(root / "outside", root / "coll" / "dirlink");
    fs::create_symlink(root / "outside", root / "coll" / "sub" / "dirlink2");
    fs::create_symlink(root / "outfile.txt", root / "coll" / "filelink");
    fs::create_symlink(root / "nowhere", root / "coll" / "dangling");
    ASSERT_TRUE(Files::deleteRecursive(root / "coll"));
    EXPECT_FALSE(Files::exists(root / "coll"));
    EXPECT_EQ(text(root / "outside" / "precious.jxr"), "photo");
    EXPECT_EQ(text(root / "outfile.txt"), "keep");

    // A link given itself is removed, not what it points to.
    fs::create_symlink(root / "outside", root / "toplink");
    ASSERT_TRUE(Files::deleteRecursive(root / "toplink"));
    EXPECT_FALSE(Files::exists(root / "toplink"));
    EXPECT_TRUE(Files::isFile(root / "outside" / "precious.jxr"));
    EXPECT_TRUE(Files::deleteRecursive(root / "never-was")); // nothing to delete
    ASSERT_TRUE(Files::deleteRecursive(root / "outfile.txt"));
    EXPECT_FALSE(Files::exists(root / "outfile.txt"));
}

TEST_F(FilesTest, ListMoveCopyAndFolders) {
    put(root / "b.txt", "B");
    put(root / ".hidden", "H");
    put(root / "a" / "x", "X");
    EXPECT_EQ(*Files::listDirectory(root), (std::vector<std::string>{".hidden", "a", "b.txt"}));
    EXPECT_FALSE(Files::listDirectory(root / "none"));
    EXPECT_FALSE(Files::listDirectory(root / "b.txt"));

    ASSERT_TRUE(Files::copyFile(root / "b.txt", root / "c.txt"));
    EXPECT_EQ(text(root / "c.txt"), "B");
    EXPECT_FALSE(Files::copyFile(root / "none", root / "c.txt"));
    EXPECT_EQ(text(root / "c.txt"), "B");

    ASSERT_TRUE(Files::move(root / "c.txt", root / "b.txt")); // replaces b.txt
    EXPECT_FALSE(Files::exists(root / "c.txt"));
    EXPECT_EQ(text(root / "b.txt"), "B");
    Status m = Files::move(root / "none", root / "z");
    EXPECT_FALSE(m);
    EXPECT_NE(m.error().find("none"), std::string::npos);

    ASSERT_TRUE(Files::createDirectory(root / "p" / "q" / "r"));
    EXPECT_TRUE(Files::createDirectory(root / "p")); // already there
    EXPECT_TRUE(Files::isDirectory(root / "p" / "q" / "r"));
    EXPECT_FALSE(Files::createDirectory(root / "b.txt"));
    EXPECT_FALSE(Files::createDirectory(root / "b.txt" / "sub"));
    fs::create_symlink(root / "gone", root / "dangling");
    EXPECT_TRUE(Files::exists(root / "dangling"));
    EXPECT_FALSE(Files::isFile(root / "dangling"));
}

TEST_F(FilesTest, StorageFolderOverride) {
    Files::setStorageFolder(root / "store");
    EXPECT_EQ(Files::storageFolder(), root / "store");
    Files::setStorageFolder({});
    EXPECT_NE(Files::storageFolder(), root / "store");
    EXPECT_TRUE(Files::isDirectory(Files::appFolder() / "assets")) << Files::appFolder();
}

// Whole-file reads take regular files only, at once, and no more than their cap.
TEST_F(FilesTest, ReadsRefuseWhatIsNotARegularFileOrTooLarge) {
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", root / "zero");
    for (const char* name : {"fifo", "zero"}) {
        auto read = Files::readBytes(root / name);
        ASSERT_FALSE(read) << name;
        EXPECT_NE(read.error().find("not a regular file"), std::string::npos) << read.error();
    }
    EXPECT_FALSE(Files::readBytes(root));
    put(root / "big", std::string(1001, 'x'));
    EXPECT_TRUE(Files::readBytes(root / "big", 1001));
    auto big = Files::readBytes(root / "big", 1000);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().find("more than the 1000 allowed"), std::string::npos) << big.error();
}

// Temporaries that writes of ended processes left are removed; those of running ones stay.
TEST_F(FilesTest, TemporariesOfInterruptedWritesAreRemoved) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0); // a process id that no longer runs
    const std::string dead = "." + std::string("collections.xml.tmp-") + std::to_string(child) + "-3";
    const std::string mine = ".store.tmp-" + std::to_string(getpid()) + "-0";
    const std::string parent = ".store.tmp-" + std::to_string(getppid()) + "-0";
    for (const auto& n :
         {dead, mine, parent, std::string(".a.ogg.tmp-Ab3dE9"), std::string("1.jxr"), std::string(".x.tmp-12-z")})
        put(root / n, "x");
    // Earlier builds' sound encoder named temporaries without a process id: only an old one
    // is taken for left over.
    put(root / ".b.ogg.tmp-Zz9yY8", "x");
    fs::last_write_time(root / ".b.ogg.tmp-Zz9yY8", fs::file_time_type::clock::now() - std::chrono::hours(2));
    EXPECT_EQ(Files::removeTemporaries(root), 2);
    std::vector<std::string> left = {mine, parent, ".a.ogg.tmp-Ab3dE9", ".x.tmp-12-z", "1.jxr"};
    std::sort(left.begin(), left.end());
    EXPECT_EQ(*Files::listDirectory(root), left);
}

// With SIGXFSZ ignored (as the app does), a write past the file-size limit fails like a
// full disk and leaves the old file.
TEST_F(FilesTest, AWritePastTheFileSizeLimitFails) {
    put(root / "f", "old");
    fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        auto st = Files::writeText(root / "f", std::string(1000, 'x'));
        _exit(!st && st.error().find("File too large") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(text(root / "f"), "old");
    EXPECT_EQ(*Files::listDirectory(root), std::vector<std::string>{"f"});
}
