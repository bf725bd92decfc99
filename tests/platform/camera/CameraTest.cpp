// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop camera's pieces: EXIF orientation as pixel moves, the photo folder's listing
// and the thumbnails made from its files.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include <sys/stat.h>

#include "PhotoFiles.h"
#include "TempDir.h"
#include "platform/Loop.h"
#include "platform/camera/Orientation.h"
#include "platform/camera/PhotoFolder.h"
#include "platform/camera/Thumbnailer.h"
#include "platform/codec/Png.h"

namespace fs = std::filesystem;
using platform::Bitmap;
using platform::camera::Orientation;
using platform::camera::PhotoFolder;
using platform::camera::Thumbnailer;

namespace {

platform::Bytes readCodecFixture(const std::string& name) {
    std::ifstream in(std::string(KIWABI_FIXTURES) + "/codec/" + name, std::ios::binary);
    return platform::Bytes(std::istreambuf_iterator<char>(in), {});
}

class TempFolder : public testsupport::TempDir {
public:
    TempFolder() : TempDir("kiwabi-camera") {}
    // A file whose modification time is `age` seconds before a fixed moment.
    fs::path file(const std::string& name, const platform::Bytes& bytes, int age) {
        auto p = path / name;
        phototest::write(p, bytes);
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(1) - std::chrono::seconds(age));
        return p;
    }
};

} // namespace

// Each pixel of a 3 x 2 picture with six different colours lands where the EXIF table says:
// the input point (x, y) of a W x H picture goes to the given output point (pixel corners).
TEST(Orientation, EveryValueMovesEveryPixelAsTheTableSays) {
    const int W = 3, H = 2;
    Bitmap in(W, H, false);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            in.setPixel(x, y, 0xFF000000u | std::uint32_t(x * 0x50 + 0x10) << 16 | std::uint32_t(y * 0x70 + 0x20) << 8);
    struct Case {
        int O, OutW, OutH;
        int (*X)(int x, int y, int W, int H);
        int (*Y)(int x, int y, int W, int H);
    };
    // The pixel (x, y) covers [x, x+1) x [y, y+1): its corner (x, y) goes to the table's point,
    // so the output pixel is the image of its centre.
    const Case cases[] = {
        {1, W, H, [](int x, int, int, int) { return x; }, [](int, int y, int, int) { return y; }},
        {2, W, H, [](int x, int, int W, int) { return W - 1 - x; }, [](int, int y, int, int) { return y; }},
        {3, W, H, [](int x, int, int W, int) { return W - 1 - x; }, [](int, int y, int, int H) { return H - 1 - y; }},
        {4, W, H, [](int x, int, int, int) { return x; }, [](int, int y, int, int H) { return H - 1 - y; }},
        {5, H, W, [](int, int y, int, int) { return y; }, [](int x, int, int, int) { return x; }},
        {6, H, W, [](int, int y, int, int H) { return H - 1 - y; }, [](int x, int, int, int) { return x; }},
        {7, H, W, [](int, int y, int, int H) { return H - 1 - y; }, [](int x, int, int W, int) { return W - 1 - x; }},
        {8, H, W, [](int, int y, int, int) { return y; }, [](int x, int, int W, int) { return W - 1 - x; }},
    };
    for (const auto& c : cases) {
        Bitmap out = Orientation::apply(in, c.O);
        ASSERT_EQ(out.width(), c.OutW) << "orientation " << c.O;
        ASSERT_EQ(out.height(), c.OutH) << "orientation " << c.O;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                EXPECT_EQ(out.getPixel(c.X(x, y, W, H), c.Y(x, y, W, H)), in.getPixel(x, y))
                    << "orientation " << c.O << " input pixel " << x << "," << y;
        // The matrix says the same of the picture's corners.
        double ox, oy;
        Orientation::transform(c.O, W, H).apply(0, 0, ox, oy);
        EXPECT_EQ(int(ox), c.X(0, 0, W, H) + (c.X(0, 0, W, H) > 0)) << c.O;
        EXPECT_EQ(int(oy), c.Y(0, 0, W, H) + (c.Y(0, 0, W, H) > 0)) << c.O;
    }
    // Values outside 2…8 leave the picture as stored.
    for (int o : {0, 9, -1, 1000}) EXPECT_EQ(Orientation::apply(in, o), in) << o;
    // The transparency of the input is kept.
    Bitmap clear(2, 1, true, 0x00000000);
    clear.setPixel(0, 0, 0x80FF0000);
    Bitmap turned = Orientation::apply(clear, 6);
    EXPECT_TRUE(turned.transparent());
    EXPECT_EQ(turned.getPixel(0, 0) >> 24, 0x80u);
    EXPECT_EQ(turned.getPixel(0, 1), 0u);
}

TEST(PhotoFolder, ListsImageFilesNewestFirstAndIgnoresTheRest) {
    TempFolder t;
    auto jpeg = phototest::jpegOf(phototest::quadrants(16, 12));
    auto png = *platform::codec::Png::encode(phototest::quadrants(8, 8));
    t.file("old.jpg", jpeg, 300);
    t.file("newest.PNG", png, 10);
    t.file("middle.jpeg", jpeg, 100);
    t.file("notes.txt", {'h', 'i'}, 5);
    t.file("letter.jpg", {'D', 'e', 'a', 'r', ' ', 'G'}, 1); // not a picture, whatever its name
    t.file("empty.jpg", {}, 2);
    t.file("picture.gif", {'G', 'I', 'F', '8', '9', 'a'}, 3);
    fs::create_directories(t.path / "folder.jpg");
    auto list = PhotoFolder::list(t.path);
    std::vector<std::string> names;
    for (auto& e : list) names.push_back(e.Path.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"newest.PNG", "middle.jpeg", "old.jpg"}));
    EXPECT_TRUE(PhotoFolder::list(t.path / "missing").empty());
}

// The whole tree: photos of every folder in every format, each file with a photo's name that
// is no photo passed by with why, a link back up the tree listed once, hidden folders left out.
TEST(PhotoFolder, WalksTheWholeTreeSafely) {
    TempFolder t;
    auto jpeg = phototest::jpegOf(phototest::quadrants(16, 12));
    fs::create_directories(t.path / "2024" / "06");
    fs::create_directories(t.path / ".thumbnails");
    fs::create_directories(t.path / "deep" / "a" / "b" / "c");
    t.file("top.jpg", jpeg, 1);
    t.file("2024/06/june.jpg", jpeg, 2);
    t.file("2024/phone.HEIC", readCodecFixture("quadrants-o6.heic"), 3);
    t.file("2024/web.webp", readCodecFixture("quadrants-o6.webp"), 4);
    t.file("deep/a/b/c/far.png", *platform::codec::Png::encode(phototest::quadrants(4, 4)), 5);
    t.file(".thumbnails/cached.jpg", jpeg, 6);
    t.file("2024/empty.jpg", {}, 7);
    t.file("2024/letter.jpg", {'D', 'e', 'a', 'r'}, 8);
    t.file("notes.txt", {'h', 'i'}, 9); // no photo's name: none of our business
    ASSERT_EQ(::mkfifo((t.path / "2024" / "pipe.jpg").c_str(), 0600), 0);
    fs::create_directory_symlink("../..", t.path / "2024" / "06" / "up");
    fs::create_symlink("self.jpg", t.path / "self.jpg");

    std::vector<std::string> photos;
    std::map<std::string, std::string> skipped;
    int batches = 0, done = 0;
    PhotoFolder::walk(t.path, [&](platform::camera::WalkBatch& b) {
        ++batches;
        done += b.Done;
        for (auto& p : b.Photos) photos.push_back(p.Path.lexically_relative(t.path).string());
        for (auto& [path, why] : b.Skipped) skipped[path.lexically_relative(t.path).string()] = why;
        return true;
    }, 0);
    std::sort(photos.begin(), photos.end());
    EXPECT_EQ(photos, (std::vector<std::string>{"2024/06/june.jpg", "2024/phone.HEIC", "2024/web.webp",
                                                "deep/a/b/c/far.png", "top.jpg"}));
    EXPECT_EQ(skipped, (std::map<std::string, std::string>{{"2024/empty.jpg", "empty file"},
                                                            {"2024/letter.jpg", "not an image"},
                                                            {"2024/pipe.jpg", "not a regular file"},
                                                            {"2024/06/up", "link loop (folder already listed)"},
                                                            {"self.jpg", "link loop"}}));
    EXPECT_EQ(done, 1);
    EXPECT_GT(batches, 1) << "reported as it goes";

    // Stopped by its caller after the first batch: nothing more is read.
    int calls = 0;
    PhotoFolder::walk(t.path, [&](platform::camera::WalkBatch&) { return ++calls < 1; }, 0);
    EXPECT_EQ(calls, 1);
    // A missing folder: one empty last batch.
    calls = 0;
    PhotoFolder::walk(t.path / "missing", [&](platform::camera::WalkBatch& b) {
        ++calls;
        EXPECT_TRUE(b.Done && b.Photos.empty());
        return true;
    });
    EXPECT_EQ(calls, 1);
}

TEST(PhotoFolder, TheFolderGivenWinsOverThePicturesFolder) {
    PhotoFolder::setFolder("");
    EXPECT_FALSE(PhotoFolder::folder().empty());
    EXPECT_EQ(PhotoFolder::folder(), PhotoFolder::defaultFolder());
    PhotoFolder::setFolder("/some/where");
    EXPECT_EQ(PhotoFolder::folder(), fs::path("/some/where"));
    PhotoFolder::setFolder("");
}

// A large photo becomes a small square of its centre, upright by its EXIF record.
TEST(Thumbnailer, MakesAnUprightSquareOfThePhotosCentre) {
    TempFolder t;
    auto big = phototest::jpegOf(phototest::quadrants(1600, 1200));
    auto plain = t.file("plain.jpg", big, 1);
    auto turned = t.file("turned.jpg", phototest::withOrientation(big, 6), 2);
    auto r = Thumbnailer::make(plain, 64);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->width(), 64);
    EXPECT_EQ(r->height(), 64);
    EXPECT_FALSE(r->transparent());
    EXPECT_TRUE(phototest::near(r->getPixel(4, 4), 0xFF0000));  // red top-left
    EXPECT_TRUE(phototest::near(r->getPixel(60, 4), 0x00FF00)); // green top-right
    EXPECT_TRUE(phototest::near(r->getPixel(4, 60), 0x0000FF)); // blue bottom-left
    // Turned a quarter clockwise: red comes to the top-right, blue to the top-left.
    auto q = Thumbnailer::make(turned, 64);
    ASSERT_TRUE(q) << q.error();
    EXPECT_TRUE(phototest::near(q->getPixel(60, 4), 0xFF0000));
    EXPECT_TRUE(phototest::near(q->getPixel(4, 4), 0x0000FF));
    EXPECT_TRUE(phototest::near(q->getPixel(60, 60), 0x00FF00));
}

TEST(Thumbnailer, DamagedFilesGiveNoThumbnail) {
    TempFolder t;
    auto jpeg = phototest::jpegOf(phototest::quadrants(256, 192));
    platform::Bytes truncated(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
    const std::pair<const char*, platform::Bytes> bad[] = {
        {"truncated.jpg", truncated},
        {"empty.jpg", {}},
        {"huge.jpg", phototest::withClaimedSize(jpeg, 20000, 20000)},
        {"text.jpg", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
        {"garbage.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3}},
    };
    for (auto& [name, bytes] : bad) {
        auto r = Thumbnailer::make(t.file(name, bytes, 1), 64);
        EXPECT_FALSE(r) << name;
    }
    EXPECT_FALSE(Thumbnailer::make(t.path / "missing.jpg", 64));
}

// Requests are served on workers and delivered on the loop's thread, each once; a cancelled
// one is not delivered, nor is anything after the thumbnailer is gone.
TEST(Thumbnailer, DeliversOnTheLoopAndDropsCancelledRequests) {
    TempFolder t;
    auto jpeg = phototest::jpegOf(phototest::quadrants(320, 240));
    std::vector<fs::path> files;
    for (int i = 0; i < 6; ++i) files.push_back(t.file("p" + std::to_string(i) + ".jpg", jpeg, i));
    platform::Loop loop;
    std::map<int, int> delivered;
    {
        Thumbnailer thumbs(32, &loop, 1);
        const auto mainThread = std::this_thread::get_id();
        thumbs.OnThumbnail = [&](int index, platform::Result<Bitmap> r) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            EXPECT_TRUE(r) << r.error();
            ++delivered[index];
        };
        for (int i = 0; i < 6; ++i) thumbs.request(i, files[std::size_t(i)]);
        thumbs.cancel(5);
        EXPECT_TRUE(loop.settle());
        thumbs.request(9, files[0]);
    }
    EXPECT_TRUE(loop.settle()) << "a request the thumbnailer outlived is not waited for";
    EXPECT_EQ(delivered, (std::map<int, int>{{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}
