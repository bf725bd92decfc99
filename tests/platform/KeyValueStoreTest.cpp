// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "platform/Files.h"
#include "platform/KeyValueStore.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array rather than a pointer to a literal, because mkdtemp writes the final name into
        // it.
        char tmpl[] = "/tmp/kiwabi-store-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
    }
    void TearDown() override { fs::remove_all(root); }
    // A failed open is reported here and gives null, so callers check the pointer before using it.
    std::shared_ptr<KeyValueStore> open(const std::string& name = "KiwabiSettings") {
        auto r = KeyValueStore::open(name, root);
        EXPECT_TRUE(r) << r.error();
        return r ? *r : nullptr;
    }
    // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
    // before the test goes on.
    void put(const std::string& bytes) { std::ofstream(root / "KiwabiSettings.store", std::ios::binary) << bytes; }
    fs::path root;
};

// One value of every kind the tests expect back, with awkward ones among them: numbers JSON cannot
// write (NaN and infinity), zero and 255 bytes, quotes and a newline in a key, and a value that is
// none.
StoreValue::Map sample() {
    StoreValue::Map inner{{"ids", StoreValue(std::string("1,2,5"))}, {"n", StoreValue(-0.25)}};
    return {
        {"showedTutorial", StoreValue(true)},
        {"count", StoreValue(1e300)},
        {"nan", StoreValue(std::nan(""))},
        {"inf", StoreValue(-INFINITY)},
        {"config", StoreValue(StoreValue::ByteList{0, 255, 10, 13, 0x7f, 1, 2})},
        {"lastUpdated", StoreValue(StoreDate{1766440000123.0})},
        {"disabledCollections", StoreValue(inner)},
        {"text \"quoted\"\n", StoreValue(std::string("snow\xE2\x9D\x84 man"))},
        {"empty", StoreValue()},
    };
}
} // namespace

TEST_F(StoreTest, TypedValuesSurviveAFlushAndReopen) {
    {
        // The block ends this instance's life. Otherwise the open after it would hand back the
        // values still in memory and not read the file.
        auto s = open();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->keys().empty());
        EXPECT_TRUE(s->loadError().empty());
        for (auto& [k, v] : sample()) s->set(k, v);
        EXPECT_TRUE(s->dirty());
        // Opening the same store again while it is open gives the same instance.
        EXPECT_EQ(open().get(), s.get());
        EXPECT_FALSE(fs::exists(root / "KiwabiSettings.store")); // nothing written before flush
        ASSERT_TRUE(s->flush());
        EXPECT_FALSE(s->dirty());
    }
    auto s = open();
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->loadError().empty());
    StoreValue::Map expect = sample();
    ASSERT_EQ(s->keys().size(), expect.size());
    for (auto& [k, v] : expect) {
        // NaN is not equal to itself, so it needs a check of its own.
        if (k == "nan")
            EXPECT_TRUE(std::isnan(s->get(k).number())) << k;
        else
            EXPECT_EQ(s->get(k), v) << k;
    }
    EXPECT_EQ(s->get("showedTutorial").kind(), StoreValue::FLAG);
    EXPECT_EQ(s->get("lastUpdated").kind(), StoreValue::DATE);
    EXPECT_EQ(s->get("absent").kind(), StoreValue::NONE);
    EXPECT_EQ(s->get("count").text("fallback"), "fallback"); // typed reads of another kind
    s->remove("count");
    s->clear();
    ASSERT_TRUE(s->flush());
    // The emptied store still has its file, and no temporary or set-aside copy is left beside it.
    EXPECT_EQ(*Files::listDirectory(root), (std::vector<std::string>{"KiwabiSettings.store"}));
}

TEST_F(StoreTest, ADamagedFileIsMovedAsideNeverEmptied) {
    const std::string valid = KeyValueStore::serialize(sample());
    const std::string cases[] = {
        "",
        "\xff\xfe\x00garbage",
        "{",
        "[1,2,3]",
        "null",
        "{\"format\": 1, \"version\": 1, \"values\": {}}",
        "{\"format\": \"kiwabi-store\", \"version\": \"1\", \"values\": {}}",
        "{\"format\": \"kiwabi-store\", \"version\": -1, \"values\": {}}",
        "{\"format\": \"kiwabi-store\", \"version\": 99, \"values\": {}}",
        "{\"format\": \"kiwabi-store\", \"version\": 1, \"values\": []}",
        "{\"format\": \"kiwabi-store\", \"version\": 1, \"values\": {\"k\": {\"type\": \"text\", \"value\": "
        "\"\xc3\x28\"}}}",
        std::string(100000, '['),
        valid.substr(0, valid.size() / 2),
    };
    int n = 0;
    for (const auto& bytes : cases) {
        SCOPED_TRACE("case " + std::to_string(n));
        put(bytes);
        testing::internal::CaptureStderr();
        auto s = open();
        std::string logged = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(s);
        EXPECT_TRUE(s->keys().empty());
        EXPECT_FALSE(s->loadError().empty());
        // The store describes the failure and leaves the report to its owner, which logs it once.
        EXPECT_EQ(logged.find(s->loadError()), std::string::npos);
        fs::path aside = root / ("KiwabiSettings.store.corrupt-" + std::to_string(++n));
        EXPECT_NE(s->loadError().find(aside.string()), std::string::npos) << s->loadError();
        EXPECT_EQ(Files::readText(aside).valueOr("<missing>"), bytes);
        EXPECT_FALSE(fs::exists(root / "KiwabiSettings.store"));
        s->set("fresh", StoreValue(true));
        ASSERT_TRUE(s->flush());
        s.reset();
        EXPECT_TRUE(open()->get("fresh").flag());
    }
}

TEST_F(StoreTest, ParseSurvivesArbitraryBytes) {
    const std::string valid = KeyValueStore::serialize(sample());
    ASSERT_TRUE(KeyValueStore::parse(valid));
    // Each proper prefix is tried, the empty one included. Only the absence of an exception
    // matters, not the result.
    for (std::size_t cut = 0; cut < valid.size(); ++cut) EXPECT_NO_THROW(KeyValueStore::parse(valid.substr(0, cut)));
    std::mt19937 rng(7);
    for (int i = 0; i < 3000; ++i) {
        std::string s = valid;
        // One to four bytes at random places are overwritten. This keeps most of the structure, so
        // the damage gets deeper into the parser than the pure noise below, which is at most 63
        // bytes long.
        for (int k = 0, flips = 1 + int(rng() % 4); k < flips; ++k) s[rng() % s.size()] = char(rng());
        EXPECT_NO_THROW(KeyValueStore::parse(s));
        std::string noise(rng() % 64, '\0');
        for (auto& c : noise) c = char(rng());
        EXPECT_NO_THROW(KeyValueStore::parse(noise));
    }
}

TEST_F(StoreTest, NamesMustBePlain) {
    // Letters, digits, dots, dashes and underscores pass in the name below. Path separators, a
    // leading dot, white space and an empty name are refused, which keeps the file inside root.
    for (const char* bad : {"", "../KiwabiSettings", "a/b", ".hidden", "sp ace", "tab\t"})
        EXPECT_FALSE(KeyValueStore::open(bad, root)) << bad;
    EXPECT_TRUE(KeyValueStore::open("Kiwabi.Settings-2_x", root));
    EXPECT_TRUE(fs::is_empty(root)); // opening writes nothing
}

// A file that parses but holds values that cannot be read: the others are kept, and the file
// is copied aside (and stays) before anything is written.
TEST_F(StoreTest, UnreadableValuesCostOnlyThemselves) {
    // Each stands as the value of k: no object at all, a value that doesn't fit its type, an
    // unknown type, or no value.
    const std::string bad[] = {
        "3",
        "{\"type\": \"flag\", \"value\": 1}",
        "{\"type\": \"bytes\", \"value\": \"abc\"}",
        "{\"type\": \"bytes\", \"value\": \"a=bc\"}",
        "{\"type\": \"date\", \"value\": \"x\"}",
        "{\"type\": \"what\", \"value\": 1}",
        "{\"type\": \"text\"}",
    };
    int n = 0;
    for (const auto& value : bad) {
        SCOPED_TRACE(value);
        const std::string text = "{\"format\": \"kiwabi-store\", \"version\": 1, \"values\": {\"k\": " + value +
                                 ", \"id\": {\"type\": \"text\", \"value\": \"player\"}}}";
        put(text);
        testing::internal::CaptureStderr();
        auto s = open();
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(s);
        EXPECT_EQ(s->keys(), std::vector<std::string>{"id"});
        EXPECT_EQ(s->get("id").text(), "player");
        // The lost key is reported by name, while keys() lists only what could be read.
        EXPECT_EQ(s->unreadableKeys(), std::vector<std::string>{"k"});
        fs::path aside = root / ("KiwabiSettings.store.corrupt-" + std::to_string(++n));
        EXPECT_NE(s->loadError().find(aside.string()), std::string::npos) << s->loadError();
        EXPECT_EQ(Files::readText(aside).valueOr("<missing>"), text);
        // Copied this time, not moved: the original stays in place until a flush replaces it.
        EXPECT_EQ(Files::readText(root / "KiwabiSettings.store").valueOr("<missing>"), text);
        EXPECT_EQ(*s->keepCopy(), aside.string()); // one copy per opening
        ASSERT_TRUE(s->flush());
        // Released first, so that the next open reads what the flush wrote.
        s.reset();
        EXPECT_EQ(open()->get("id").text(), "player");
    }
}
