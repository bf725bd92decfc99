// SPDX-License-Identifier: GPL-3.0-or-later
// Image codecs: PNG, JPEG and JPEG XR decoding and encoding, the EXIF reader, damaged and
// oversized input, and asynchronous decoding reported on the event thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>
#include <zlib.h>

#if defined(__linux__)
#include <signal.h>
#include <unistd.h>
#endif

#include "platform/Loop.h"
#include "platform/codec/DecoderProcess.h"
#include "platform/codec/Exif.h"
#include "platform/codec/Heif.h"
#include "platform/codec/ImageDecoder.h"
#include "platform/codec/Jpeg.h"
#include "platform/codec/JpegXr.h"
#include "platform/codec/Png.h"

using namespace platform;
using namespace platform::codec;
using Bytes = std::vector<uint8_t>;

namespace {
// The build must define KIWABI_FIXTURES as a string literal. The path is joined without a look at
// the disk, which lets the failure tests name files that do not exist, such as missing.png.
std::string fixture(const std::string& name) {
    return std::string(KIWABI_FIXTURES) + "/codec/" + name;
}

// A file that cannot be opened gives empty Bytes and no failure. Tests where an empty input would
// also fail to decode, and so pass for the wrong reason, assert that the fixture is not empty
// first.
Bytes readFixture(const std::string& name) {
    std::ifstream in(fixture(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// The shift picks the channel of an ARGB word: 24 alpha, 16 red, 8 green, 0 blue.
int channel(uint32_t argb, int shift) {
    return int((argb >> shift) & 255);
}

// Colour distance of two unpremultiplied pixels, alpha included.
int distance(uint32_t a, uint32_t b) {
    // The result is the largest difference in one channel, not a sum: 0xFFFF0000 against
    // 0xFFF80500 differs by 7 in red and 5 in green, which gives 7. The limits in the tests are
    // therefore per channel.
    int d = 0;
    for (int s : {0, 8, 16, 24}) d = std::max(d, std::abs(channel(a, s) - channel(b, s)));
    return d;
}

// A picture with every kind of pixel: opaque colours, half and faint alpha, clear.
Bitmap testPicture(int w, int h, bool transparent) {
    Bitmap b(w, h, transparent);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha goes by quarters of the width. At w = 40, columns 0-9 are opaque, 10-19 have
            // 128, 20-29 have 20 and 30-39 are clear. Tests rely on this when they choose a pixel:
            // one near the left edge is opaque, the last column is clear.
            uint32_t a = !transparent ? 255 : (x < w / 4 ? 255 : x < w / 2 ? 128 : x < 3 * w / 4 ? 20 : 0);
            // Colours rise with the position and wrap at 256, so red goes from 252 at x = 36 to 3
            // at x = 37. A picture that is shifted, turned or mirrored no longer matches.
            uint32_t r = (x * 7) & 255, g = (y * 5) & 255, bl = ((x + y) * 3) & 255;
            b.setPixel(x, y, (a << 24) | (r << 16) | (g << 8) | bl);
        }
    return b;
}

// A PNG header (signature, IHDR, empty IDAT, IEND) claiming any size.
Bytes pngClaiming(uint32_t w, uint32_t h) {
    // Whatever size is claimed, the file is 65 bytes long: 8 of signature, then chunks of 25, 20
    // and 12. A test can ask for an absurd picture without making one.
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Appends one chunk: length, type, data, checksum. The numbers go in with the highest byte
    // first, so a length of 13 becomes 0, 0, 0, 13.
    auto chunk = [&](const char* type, Bytes data) {
        uint32_t n = uint32_t(data.size());
        for (int s : {24, 16, 8, 0}) out.push_back(uint8_t(n >> s));
        // Type and data are joined because the checksum covers both, while the length counts the
        // data alone. With a wrong checksum the file would be refused as damaged, and the size
        // check would not be what is tested.
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        uint32_t crc = uint32_t(crc32(0, body.data(), uInt(body.size())));
        for (int s : {24, 16, 8, 0}) out.push_back(uint8_t(crc >> s));
    };
    // The header data must come to 13 bytes: two sides of four bytes and five single bytes that
    // describe the format.
    Bytes ihdr;
    for (uint32_t v : {w, h})
        for (int s : {24, 16, 8, 0}) ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    chunk("IEND", {});
    return out;
}

// The base JPEG fixture with its frame header claiming another size.
Bytes jpegClaimingFrom(Bytes b, uint16_t w, uint16_t h);
// The claimed size is all that changes. The compressed data still belongs to the small fixture, so
// these bytes serve for checks made on the header, not for a full decode.
Bytes jpegClaiming(uint16_t w, uint16_t h) {
    return jpegClaimingFrom(readFixture("noexif.jpg"), w, h);
}
// Works on its own copy, as `b` is passed by value, so one base file can serve several claims. The
// bytes are searched for the marker without walking the segments, so the base file must not hold
// 0xFF 0xC0 or 0xFF 0xC2 before its real frame header.
Bytes jpegClaimingFrom(Bytes b, uint16_t w, uint16_t h) {
    // Starts behind the two-byte start marker. The bound keeps i + 8, the last byte written,
    // inside the file.
    for (size_t i = 2; i + 9 < b.size(); ++i)
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            // After the marker come two bytes of length and one of precision, then height before
            // width, high byte first. A claim of 9000 x 16 writes 0x00 0x10 at i + 5 and 0x23 0x28
            // at i + 7.
            b[i + 5] = uint8_t(h >> 8);
            b[i + 6] = uint8_t(h);
            b[i + 7] = uint8_t(w >> 8);
            b[i + 8] = uint8_t(w);
            return b;
        }
    // Records a failure without ending the test. The bytes go back unchanged, so a later check may
    // fail as well.
    ADD_FAILURE() << "no frame header";
    return b;
}
} // namespace

// Encodes with the PNG codec but decodes through ImageDecoder, so recognising the format from its
// bytes is tested along with the pixels. The transparent flag has to survive both ways, also for a
// picture without any alpha.
TEST(Png, RoundTripKeepsPixelsAndTransparency) {
    for (bool transparent : {true, false}) {
        Bitmap src = testPicture(40, 24, transparent);
        auto bytes = Png::encode(src);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        auto back = ImageDecoder::decode(*bytes);
        ASSERT_TRUE(back.ok()) << back.error();
        EXPECT_EQ(back->width(), 40);
        EXPECT_EQ(back->transparent(), transparent);
        // The steps of 5 and 3 take 70 pixels and still reach all four alpha quarters.
        for (int y = 0; y < 24; y += 5)
            for (int x = 0; x < 40; x += 3) {
                // At alpha 20 a premultiplied channel has 21 levels, about 255 / 20 = 12.75 apart,
                // hence the limit of 12. At alpha 128 and above only a rounding step of 1 is
                // allowed.
                uint32_t want = src.getPixel(x, y), got = back->getPixel(x, y);
                // faint alpha loses colour precision in premultiplied storage
                EXPECT_LE(distance(want, got), (want >> 24) < 40 ? 12 : 1) << x << "," << y;
            }
    }
}

TEST(Png, PaletteTransparencyAndSixteenBitGrey) {
    // The fixture is read twice, once for the pointer and once for the size. Both temporaries live
    // until the whole statement ends, so the pointer stays valid during the decode.
    auto pal = Png::decode(readFixture("palette-trns.png").data(), readFixture("palette-trns.png").size());
    ASSERT_TRUE(pal.ok()) << pal.error();
    EXPECT_TRUE(pal->transparent());
    // Only alpha is compared for the clear pixel: premultiplied storage keeps no colour at alpha
    // 0.
    EXPECT_EQ(pal->getPixel(0, 0) >> 24, 0u);
    EXPECT_EQ(pal->getPixel(3, 3), 0xFF00FF00u);

    Bytes g = readFixture("gray16.png");
    auto grey = Png::decode(g.data(), g.size());
    ASSERT_TRUE(grey.ok()) << grey.error();
    EXPECT_FALSE(grey->transparent());
    EXPECT_EQ(grey->getPixel(0, 0), 0xFFFFFFFFu);
    // A sample in the middle of the 16-bit range has to be brought down to 8 bits, and rounding
    // may go either way, hence the margin of 1. Black and white at the ends must be exact.
    EXPECT_NEAR(channel(grey->getPixel(1, 0), 8), 128, 1);
    EXPECT_EQ(grey->getPixel(2, 0), 0xFF000000u);
}

TEST(Jpeg, DecodesEncodesAndIgnoresExifForPixels) {
    // Both files must give the same 32 x 16 picture although the second carries orientation 6. Had
    // the decoder applied it, the sides would come out as 16 x 32. Callers read the orientation
    // separately and turn the picture themselves.
    for (const char* name : {"noexif.jpg", "orient6.jpg"}) {
        auto b = ImageDecoder::decodeFile(fixture(name));
        ASSERT_TRUE(b.ok()) << b.error();
        EXPECT_EQ(b->width(), 32); // stored, not turned
        EXPECT_EQ(b->height(), 16);
        EXPECT_FALSE(b->transparent());
        // The samples lie well away from the edge between red and blue, where JPEG blurs colours
        // across.
        EXPECT_LE(distance(b->getPixel(4, 8), 0xFFFF0000u), 8);
        EXPECT_LE(distance(b->getPixel(28, 8), 0xFF0000FFu), 8);
    }
    Bitmap src = testPicture(48, 32, false);
    auto bytes = Jpeg::encode(src, 95);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto back = Jpeg::decode(bytes->data(), bytes->size());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width(), 48);
    // This picture changes colour at every pixel, which JPEG keeps less well than flat areas, so
    // the limit is 24 here and 8 above.
    EXPECT_LE(distance(back->getPixel(20, 20), src.getPixel(20, 20)), 24);
}

TEST(JpegXr, TransparentPictureRoundTripsWithItsAlpha) {
    Bitmap src = testPicture(512, 512, true);
    auto bytes = JpegXr::encode(src);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_TRUE(JpegXr::looksLike(bytes->data(), bytes->size()));
    // The bound is 1,048,576 bytes, the size of the raw pixels at four bytes each.
    EXPECT_LT(bytes->size(), 512u * 512 * 4); // compressed
    auto back = ImageDecoder::decode(*bytes);
    ASSERT_TRUE(back.ok()) << back.error();
    ASSERT_EQ(back->width(), 512);
    ASSERT_EQ(back->height(), 512);
    EXPECT_TRUE(back->transparent());
    // Colour is judged by the worst pixel with alpha of at least 128. There one premultiplied step
    // is about 255 / 128 = 2, the limit used below; at alpha 20 a single step would already exceed
    // it. Alpha itself must match in all four quarters.
    int worst = 0;
    for (int y = 0; y < 512; y += 7)
        for (int x = 0; x < 512; x += 5) {
            uint32_t want = src.getPixel(x, y), got = back->getPixel(x, y);
            EXPECT_EQ(want >> 24, got >> 24) << x << "," << y; // alpha exactly
            if ((want >> 24) >= 128) worst = std::max(worst, distance(want, got));
        }
    EXPECT_LE(worst, 2);
}

TEST(JpegXr, QuickerSettingsKeepAlphaExactAndColourClose) {
    // colour blocks of 32 × 32 (half-resolution colour keeps their insides)
    auto blocks = [](int w, int h, bool transparent) {
        Bitmap b(w, h, transparent);
        // The colours carry no alpha, which is put in front of them for each pixel. Blocks side by
        // side or one above the other always get different colours, as the index moves on by one.
        const uint32_t colours[] = {0xE03020, 0x20A040, 0x3050D0, 0xF0D020};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // every alpha along the blocks' left edges, one level inside each block
                uint32_t level = 255 - uint32_t((x / 32 + 2 * (y / 32)) % 3) * 25;
                // Inside the blocks alpha is 255, 230 or 205: block (1, 0) gives 255 - 25 = 230,
                // block (0, 1) gives 255 - 50 = 205. In the first four columns of a block it
                // changes with each row; as 11 is odd, 256 rows pass through all 256 values.
                uint32_t a = !transparent ? 255 : x % 32 < 4 ? uint32_t(255 - (x * 37 + y * 11) % 256) : level;
                b.setPixel(x, y, (a << 24) | colours[(x / 32 + y / 32) % 4]);
            }
        return b;
    };
    // The sizes also cover pictures whose last blocks are incomplete: 80 is not a multiple of 32,
    // and 77 x 45 is odd both ways.
    struct Case {
        int w, h;
        bool transparent;
        JpegXr::Settings settings;
    } cases[] = {{512, 512, true, {true, false}},
                 {96, 80, true, {true, true}},
                 {96, 80, true, {false, false}},
                 {77, 45, false, {true, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " subsampled " << c.settings.subsampledColour
                                        << " overlap " << c.settings.overlapFilter);
        Bitmap src = blocks(c.w, c.h, c.transparent);
        auto bytes = JpegXr::encode(src, c.settings);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        auto back = JpegXr::decode(bytes->data(), bytes->size());
        ASSERT_TRUE(back.ok()) << back.error();
        ASSERT_EQ(back->width(), c.w);
        ASSERT_EQ(back->height(), c.h);
        EXPECT_EQ(back->transparent(), c.transparent);
        // Wrong alphas are counted and the worst colour kept, then each is checked once. A check
        // per pixel could print 262,144 failures for the largest case.
        int alphaWrong = 0, worst = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                uint32_t want = src.getPixel(x, y), got = back->getPixel(x, y);
                alphaWrong += (want >> 24) != (got >> 24);
                // well inside a block, where colour does not change, and opaque enough to keep it
                bool inside = x % 32 >= 6 && x % 32 < 26 && y % 32 >= 6 && y % 32 < 26 && x < c.w - 6 && y < c.h - 6;
                // The margin of 6 pixels leaves out the strip of changing alpha and the block
                // edges, where filtering and halved colour mix neighbours. At a width of 77 the
                // last block still gives column 70. The lowest alpha inside a block is 205, so the
                // test for 200 keeps all the blocks in.
                if (inside && (want >> 24) >= 200) worst = std::max(worst, distance(want, got));
            }
        EXPECT_EQ(alphaWrong, 0);
        // Halved colour samples are allowed an error of 12, full ones only 2.
        EXPECT_LE(worst, c.settings.subsampledColour ? 12 : 2);
        // half the colour samples: a smaller file than the defaults give
        if (c.settings.subsampledColour) {
            // At least a tenth must be saved against the default settings on the same picture,
            // otherwise the setting has had no real effect.
            EXPECT_LT(bytes->size(), JpegXr::encode(src)->size() * 9 / 10);
        }
    }
}

TEST(JpegXr, OpaqueOddSizesAndTheReferenceEncodersFile) {
    Bitmap src = testPicture(37, 23, false);
    auto bytes = JpegXr::encode(src);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    auto back = JpegXr::decode(bytes->data(), bytes->size());
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width(), 37);
    EXPECT_EQ(back->height(), 23);
    EXPECT_FALSE(back->transparent());
    // The very last pixel is compared because the format stores whole blocks of 16 x 16. A 37 x 23
    // picture is filled up to 48 x 32, and the filling has to be cut off on the correct sides.
    EXPECT_LE(distance(back->getPixel(36, 22), src.getPixel(36, 22)), 2);

    // written by Debian's JxrEncApp from a red | blue picture
    auto ref = ImageDecoder::decodeFile(fixture("reference.jxr"));
    ASSERT_TRUE(ref.ok()) << ref.error();
    EXPECT_EQ(ref->width(), 32);
    EXPECT_LE(distance(ref->getPixel(4, 8), 0xFFFF0000u), 2);
    EXPECT_LE(distance(ref->getPixel(28, 8), 0xFF0000FFu), 2);
}

TEST(JpegXr, InProcessDecodeGivesTheHelpersPicturesAndRefusals) {
    // The four inputs take both ways through the loop: two good files whose pixels are compared,
    // and two bad ones whose error texts are compared.
    Bytes transparent = *JpegXr::encode(testPicture(40, 30, true));
    Bytes opaque = *JpegXr::encode(testPicture(33, 17, false));
    Bytes cut(transparent.begin(), transparent.begin() + long(transparent.size() / 2));
    // Begins with the same two letters as a JPEG XR file but goes on like a TIFF, so a look at the
    // first two bytes alone would not be enough to refuse it.
    Bytes notJxr = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    for (const Bytes* file : {&transparent, &opaque, &cut, &notJxr}) {
        auto here = JpegXr::decodeInProcess(file->data(), file->size());
        auto helper = JpegXr::decode(file->data(), file->size());
        // Once the two disagree, exactly one of them holds an error, and that one is printed.
        ASSERT_EQ(here.ok(), helper.ok()) << (here.ok() ? helper.error() : here.error());
        // A failed result has no picture, so the loop has to move on before the sizes and pixels
        // are read.
        if (!here.ok()) {
            EXPECT_EQ(here.error(), helper.error());
            continue;
        }
        ASSERT_EQ(here->width(), helper->width());
        ASSERT_EQ(here->height(), helper->height());
        EXPECT_EQ(here->transparent(), helper->transparent());
        int differ = 0;
        for (int y = 0; y < here->height(); ++y)
            for (int x = 0; x < here->width(); ++x) differ += here->getPixel(x, y) != helper->getPixel(x, y);
        EXPECT_EQ(differ, 0);
    }
    // The loop only proves that both decoders agree. These two lines pin down that the answer is a
    // refusal and what its text is.
    EXPECT_FALSE(JpegXr::decodeInProcess(cut.data(), cut.size()).ok());
    EXPECT_EQ(JpegXr::decodeInProcess(notJxr.data(), notJxr.size()).error(), "Not a JPEG XR file");
}

TEST(Exif, PrimaryTagsByNameAndTheOrientation) {
    // One fixture per orientation, so a reader that always gives the same number cannot pass.
    for (int o : {1, 3, 6, 8}) {
        Bytes b = readFixture("orient" + std::to_string(o) + ".jpg");
        auto orientation = Exif::orientation(b.data(), b.size());
        ASSERT_TRUE(orientation.ok()) << orientation.error();
        EXPECT_EQ(*orientation, o);
    }
    Bytes b = readFixture("orient6.jpg");
    auto tags = Exif::readPrimaryTags(b.data(), b.size());
    ASSERT_TRUE(tags.ok());
    EXPECT_EQ(tags->at("Make").text, "Kiwabi");
    // Numbers arrive as a list of doubles whatever type the tag has in the file; a tag with a
    // single value gives a list of one.
    EXPECT_EQ(tags->at("Orientation").numbers, std::vector<double>{6});
    EXPECT_EQ(tags->at("XResolution").numbers, std::vector<double>{72});
    EXPECT_EQ(tags->count("ExifVersion"), 0u); // another directory's tag

    // not an EXIF-carrying JPEG
    for (const char* name : {"noexif.jpg", "palette-trns.png", "reference.jxr"}) {
        Bytes other = readFixture(name);
        EXPECT_FALSE(Exif::readPrimaryTags(other.data(), other.size()).ok()) << name;
        EXPECT_FALSE(Exif::orientation(other.data(), other.size()).ok()) << name;
    }
    // No data at all is an ordinary failure: the null pointer must not be read.
    EXPECT_FALSE(Exif::readPrimaryTags(nullptr, 0).ok());
    // cut inside the EXIF block: whatever is read, nothing crashes
    for (size_t n : {size_t(4), size_t(20), size_t(60), b.size() / 2}) Exif::readPrimaryTags(b.data(), n);
}

TEST(ImageDecoder, DamagedAndTruncatedInputFails) {
    Bytes png = *Png::encode(testPicture(30, 20, true));
    Bytes jpeg = readFixture("orient1.jpg");
    Bytes jxr = *JpegXr::encode(testPicture(30, 20, true));
    EXPECT_FALSE(ImageDecoder::decode(Bytes{}).ok());
    // A GIF signature belongs to a real image format, but not to one that is decoded here.
    EXPECT_FALSE(ImageDecoder::decode(Bytes{'G', 'I', 'F', '8', '9', 'a'}).ok());
    EXPECT_FALSE(ImageDecoder::decodeFile(fixture("missing.png")).ok());
    for (const Bytes* file : {&png, &jpeg, &jxr}) {
        // (a PNG missing only its end marker still has all its pixels)
        for (size_t cut : {size_t(3), size_t(16), file->size() / 3, file->size() * 2 / 3, file->size() - 30}) {
            // The cuts fall in the signature, the header, the picture data and near the end. The
            // end marker of a PNG takes 12 bytes, so taking off 30 reaches past it. The files must
            // be longer than 30 bytes for that subtraction to hold.
            Bytes part(file->begin(), file->begin() + cut);
            EXPECT_FALSE(ImageDecoder::decode(part).ok()) << "cut at " << cut << " of " << file->size();
        }
    }
    // flipped bytes: a failure or some picture, never a crash
    std::mt19937 rng(7);
    for (const Bytes* file : {&png, &jpeg, &jxr}) {
        for (int round = 0; round < 150; ++round) {
            Bytes bad = *file;
            // The first 8 bytes are spared so that the file still looks like its format and
            // reaches the decoder. The value to flip with lies between 1 and 255, never 0, so each
            // flip changes its byte. The generator has a fixed seed, so a failing round can be
            // repeated.
            for (int k = 0; k < 4; ++k) bad[8 + rng() % (bad.size() - 8)] ^= uint8_t(1 + rng() % 255);
            auto r = ImageDecoder::decode(bad);
            // Damage may go unnoticed and still give a picture, but never one beyond the sizes a
            // bitmap may have.
            if (r.ok()) {
                EXPECT_TRUE(Bitmap::sizeAllowed(r->width(), r->height()));
            }
        }
    }
}

TEST(ImageDecoder, HugeImagesAreRefusedBeforeAllocation) {
    // None of these files holds the data for the size it claims, so the header has to be enough
    // for the refusal. With sides of 0x7FFFFFFF the byte count at four bytes a pixel overflows
    // even a signed 64-bit number.
    struct Case {
        Bytes bytes;
        const char* what;
    } cases[] = {{pngClaiming(8193, 10), "png wide"},
                 {pngClaiming(8000, 8400), "png tall"},
                 {pngClaiming(0x7FFFFFFF, 0x7FFFFFFF), "png absurd"},
                 {jpegClaiming(9000, 16), "jpeg wide"},
                 {jpegClaiming(8192, 8200), "jpeg pixels"}};
    for (auto& c : cases) {
        auto r = ImageDecoder::decode(c.bytes);
        ASSERT_FALSE(r.ok()) << c.what;
        // libpng itself refuses sides above 2^31 - 1 before our check sees them
        if (std::string(c.what) != "png absurd") {
            // The text matters because these files are also incomplete. Any other error would mean
            // the decoder had gone past the size check.
            EXPECT_NE(r.error().find("too large"), std::string::npos) << c.what << ": " << r.error();
        }
    }
}

// What a phone makes: HEIC and WebP files of a 64 x 48 picture (quadrants red, green, blue,
// white) with EXIF orientation 6, written by heif-enc and cwebp (see fixtures/codec/README.md).
TEST(ImageDecoder, HeicAndWebpDecodeWithTheirExifOrientation) {
    const std::pair<const char*, ImageFormat> files[] = {{"quadrants-o6.heic", ImageFormat::Heif},
                                                         {"quadrants-o6.webp", ImageFormat::WebP}};
    for (auto& [name, format] : files) {
        SCOPED_TRACE(name);
        Bytes b = readFixture(name);
        ASSERT_FALSE(b.empty());
        // The format is recognised from the bytes alone; no file name is passed.
        EXPECT_EQ(ImageDecoder::sniff(b.data(), b.size()), format);
        EXPECT_TRUE(ImageDecoder::check(b.data(), b.size()).ok());
        auto o = ImageDecoder::orientation(b.data(), b.size());
        ASSERT_TRUE(o.ok()) << o.error();
        EXPECT_EQ(*o, 6);
        auto pic = ImageDecoder::decode(b);
        ASSERT_TRUE(pic.ok()) << pic.error();
        // The sides are the stored ones. Orientation 6 is reported separately, and a picture
        // already turned would measure 48 x 64 here.
        ASSERT_EQ(pic->width(), 64);
        ASSERT_EQ(pic->height(), 48);
        EXPECT_FALSE(pic->transparent());
        // Each sample lies inside its 32 x 24 quadrant, away from the seams. The limit of 40
        // leaves room for lossy compression but none for two quadrants changed over.
        EXPECT_LE(distance(pic->getPixel(8, 6), 0xFFFF0000), 40);
        EXPECT_LE(distance(pic->getPixel(56, 6), 0xFF00FF00), 40);
        EXPECT_LE(distance(pic->getPixel(8, 42), 0xFF0000FF), 40);
        EXPECT_LE(distance(pic->getPixel(56, 42), 0xFFFFFFFF), 40);
        // at the size wanted
        DecodeSize half;
        half.FitLong = 32;
        auto small = ImageDecoder::decode(b, half);
        ASSERT_TRUE(small.ok()) << small.error();
        EXPECT_EQ(small->width(), 32);
        EXPECT_EQ(small->height(), 24);
        // Pixel (4, 3) at half size matches (8, 6) at full size, again inside the red quadrant.
        EXPECT_LE(distance(small->getPixel(4, 3), 0xFFFF0000), 40);
        // cut short or damaged: a failure, never a crash
        for (size_t n : {size_t(12), size_t(40), b.size() / 2, b.size() - 8}) {
            // Results are ignored on purpose: a cut near the end may still leave a usable picture.
            // Getting through the calls is the whole test.
            Bytes cut(b.begin(), b.begin() + std::ptrdiff_t(n));
            ImageDecoder::decode(cut);
            ImageDecoder::orientation(cut.data(), cut.size());
        }
        Bytes damaged = b;
        // Only the second half is damaged, so the headers stay readable and the damage gets as far
        // as the picture data.
        for (size_t i = damaged.size() / 2; i < damaged.size(); i += 7) damaged[i] ^= 0x5A;
        ImageDecoder::decode(damaged);
    }
    // A HEIF file that turns its picture itself (irot) has its EXIF orientation applied already.
    Bytes heic = readFixture("quadrants-o6.heic");
    // This fixture carries its orientation in EXIF only, so whoever shows it still has to turn it.
    // Were the answer true, turning by EXIF would turn the picture a second time.
    EXPECT_FALSE(Heif::hasTransformations(heic.data(), heic.size()));
    EXPECT_FALSE(Heif::hasTransformations(nullptr, 0));
}

// A JPEG wider than a bitmap may be decodes at the size wanted: scaled by eighths while it is
// decoded, then averaged to exactly the longest side asked for.
TEST(Jpeg, DecodesAPhotoLargerThanABitmapAtTheSizeWanted) {
    Bytes bytes = readFixture("wide-9000.jpg"); // 9000 x 64, left half red, right half white
    EXPECT_FALSE(ImageDecoder::decode(bytes).ok()) << "at its full size it is too large";
    DecodeSize want;
    want.FitLong = 2048;
    auto pic = ImageDecoder::decode(bytes, want);
    ASSERT_TRUE(pic.ok()) << pic.error();
    EXPECT_EQ(pic->width(), 2048);
    // 64 x 2048 / 9000 is 14.56, rounded to 15.
    EXPECT_EQ(pic->height(), 15);
    // The seam between red and white falls at column 1024. The samples at 1000 and 1048 keep 24
    // columns away from it on both sides.
    EXPECT_LE(distance(pic->getPixel(1000, 7), 0xFFFF0000), 40);
    EXPECT_LE(distance(pic->getPixel(1048, 7), 0xFFFFFFFF), 40);
    // a photo already within the size keeps its own
    auto small = Jpeg::encode(Bitmap(300, 200, false, 0xFF00FF00));
    auto same = ImageDecoder::decode(*small, want);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(same->width(), 300);
}

TEST(DecodeSize, SizesAndTheBoxFilter) {
    struct Case {
        // fitLong limits the longer side, coverShort the shorter one, and 0 means no wish. Neither
        // enlarges a picture.
        int fitLong, coverShort;
        int w, h, outW, outH;
    } cases[] = {
        {0, 0, 5000, 3000, 5000, 3000},         // no wish: as it is
        {2048, 0, 12000, 9000, 2048, 1536},     // the outliner's working size
        {2048, 0, 9000, 12000, 1536, 2048},     //   upright
        {2048, 0, 1000, 600, 1000, 600},        //   never larger
        {0, 128, 4000, 3000, 171, 128},         // a thumbnail covers its square
        {0, 128, 100, 50, 100, 50},             //   never larger
        {2048, 0, 65535, 1, 2048, 1},           // a side never below 1
    };
    // Worked for the thumbnail: the short side goes from 3000 to 128, so the long one becomes 4000
    // x 128 / 3000 = 170.67, rounded to 171. For 65535 x 1 the short side would round to 0 and is
    // held at 1.
    for (auto& c : cases) {
        DecodeSize d;
        d.FitLong = c.fitLong;
        d.CoverShort = c.coverShort;
        EXPECT_EQ(d.of(c.w, c.h), std::make_pair(c.outW, c.outH)) << c.w << " x " << c.h;
    }
    // 5 x 2 to 2 x 1: columns 0-2 and 3-4 averaged over both rows, alpha premultiplied.
    platform::codec::BoxScaler box(5, 2, 2, 1, true);
    const uint32_t rows[2][5] = {{0xFF300000, 0xFF600000, 0xFF900000, 0x80800000, 0x00000000},
                                 {0xFF300000, 0xFF600000, 0xFF900000, 0x80800000, 0x00000000}};
    // Rows go in from the top, one call for each source row, and the picture is taken after the
    // last.
    box.addRow(rows[0]);
    box.addRow(rows[1]);
    Bitmap out = box.take();
    // Left: (0x30 + 0x60 + 0x90) / 3 = 0x60. Right: (0x80 + 0) / 2 = 0x40, for alpha and red
    // alike. Reading premultiplied values avoids the rounding of dividing by alpha.
    EXPECT_EQ(out.getPremultiplied(0, 0), 0xFF600000u);
    EXPECT_EQ(out.getPremultiplied(1, 0), 0x40400000u);
}

// The picker asks, from the header alone, whether a photo can be decoded within the decoders'
// memory bounds: a progressive JPEG keeps every coefficient while it decodes, a baseline one
// does not.
TEST(ImageDecoder, CheckRefusesWhatCannotBeDecodedWithinItsBounds) {
    Bytes baseline = *Jpeg::encode(Bitmap(64, 48, false, 0xFF808080));
    // Only the marker of the first frame header is changed, the data stays baseline. That is
    // enough for a check that reads the header, but the result is no valid progressive JPEG.
    Bytes progressive = baseline;
    for (size_t i = 2; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xC0) {
            progressive[i + 1] = 0xC2;
            break;
        }
    DecodeSize want;
    want.FitLong = 2048;
    struct Case {
        Bytes bytes;
        bool ok;
        const char* what;
    } cases[] = {
        {jpegClaimingFrom(baseline, 60000, 60000), true, "baseline 60000 x 60000"},
        {jpegClaimingFrom(progressive, 4000, 3000), true, "progressive 12 MP"},
        {jpegClaimingFrom(progressive, 30000, 30000), false, "progressive 900 MP"},
        {pngClaiming(40000, 100), false, "png wider than a bitmap"},
        {Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!'}, false, "text"},
        {Bytes{}, false, "nothing"},
    };
    for (auto& c : cases) {
        // With the wanted size given, a huge baseline JPEG passes because it can be scaled down
        // while it is decoded. The wide PNG is refused even so.
        auto r = ImageDecoder::check(c.bytes.data(), c.bytes.size(), want);
        EXPECT_EQ(r.ok(), c.ok) << c.what << ": " << (r.ok() ? "" : r.error());
    }
}

TEST(ImageDecoder, AsynchronousResultsArriveOnTheEventThreadOnce) {
    Loop loop;
    Bytes png = *Png::encode(testPicture(16, 16, true));
    // Plain ints are enough although the decoding is asynchronous: the callbacks must run on this
    // thread, from inside the loop, as the end of the test checks.
    int calls = 0, failures = 0;
    std::thread::id where;
    ImageDecoder::decodeAsync(
        png,
        [&](Result<Bitmap> r) {
            ++calls;
            where = std::this_thread::get_id();
            EXPECT_TRUE(r.ok());
            if (r) {
                EXPECT_EQ(r->width(), 16);
            }
        },
        &loop);
    ImageDecoder::decodeFileAsync(
        fixture("missing.jxr"),
        [&](Result<Bitmap> r) {
            ++calls;
            if (!r) ++failures;
        },
        &loop);
    ImageDecoder::decodeAsync(
        Bytes{1, 2, 3},
        [&](Result<Bitmap> r) {
            ++calls;
            if (!r) ++failures;
        },
        &loop);
    // Even input that fails at once must not call back from inside decodeAsync, or a caller could
    // be entered again before its own call has returned.
    EXPECT_EQ(calls, 0); // never before the loop runs
    EXPECT_TRUE(loop.settle());
    // One call for each request. The missing file and the three stray bytes report through the
    // same callback as the success.
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(failures, 2);
    EXPECT_EQ(where, std::this_thread::get_id());
}

#if defined(__linux__)
namespace {
// Waits until the helper process is gone (its id reads 0), at most a few seconds.
bool helperGone() {
    // 400 rounds of 10 ms wait about four seconds at most. The wait is needed because a signal
    // sent to a process takes effect a little later.
    for (int i = 0; i < 400; ++i) {
        if (DecoderProcess::processId() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Returns a bool instead of checking itself, so that threads and loops can count or assert the
// outcome. Pixel (3, 3) is opaque and compared whole; the last corner is clear in the transparent
// pictures, so there only alpha is compared. The size test comes before the pixels are read.
bool decodesRight(const Bytes& file, const Bitmap& src) {
    auto r = JpegXr::decode(file.data(), file.size());
    return r.ok() && r->width() == src.width() && r->getPixel(3, 3) == src.getPixel(3, 3) &&
           r->getPixel(src.width() - 1, src.height() - 1) >> 24 ==
               src.getPixel(src.width() - 1, src.height() - 1) >> 24;
}
} // namespace

TEST(JpegXrDecoderProcess, OneHelperServesEveryDecodeAndIsReplacedWhenKilled) {
    Bitmap src = testPicture(64, 48, true);
    Bytes file = *JpegXr::encode(src);
    ASSERT_TRUE(decodesRight(file, src));
    // The id is read after a decode, when a helper must be running to have served it.
    int first = DecoderProcess::processId();
    ASSERT_GT(first, 0);
    EXPECT_NE(first, int(::getpid()));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(decodesRight(file, src));
    // The same id after five more decodes shows that the helper is kept and not started for each
    // picture.
    EXPECT_EQ(DecoderProcess::processId(), first);

    // killed between two decodes: the next decode starts another one
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    // Without this wait the next decode could still meet the dying helper and fail, when the test
    // is about starting a new one.
    ASSERT_TRUE(helperGone());
    EXPECT_TRUE(decodesRight(file, src));
    EXPECT_GT(DecoderProcess::processId(), 0);
    EXPECT_NE(DecoderProcess::processId(), first);
}

TEST(JpegXrDecoderProcess, AHelperThatDiesMidwayGivesAFailureAndTheNextDecodeWorks) {
    Bitmap src = testPicture(64, 48, true);
    Bytes good = *JpegXr::encode(src);
    ASSERT_TRUE(decodesRight(good, src));
    // a damaged file on which jxrlib divides by zero (Debian's JxrDecApp dies on it too)
    Bytes bad = readFixture("stops-decoder.jxr");
    // A missing fixture would be empty and also fail to decode, but without ever reaching the
    // helper.
    ASSERT_FALSE(bad.empty());
    // The second round shows that a helper started as a replacement may die and be replaced too.
    for (int round = 0; round < 2; ++round) {
        auto r = JpegXr::decode(bad.data(), bad.size());
        ASSERT_FALSE(r.ok());
        // The text tells a helper that died from one that answered with a refusal.
        EXPECT_NE(r.error().find("stopped"), std::string::npos) << r.error();
        EXPECT_TRUE(decodesRight(good, src)) << "after round " << round;
    }

    // killed while it works on a large picture
    Bitmap big = testPicture(2048, 2048, true);
    Bytes large = *JpegXr::encode(big);
    // The large file is encoded before this, so the processor time measured from here on comes
    // from the decode.
    int helper = DecoderProcess::processId();
    ASSERT_GT(helper, 0);
    auto cpuTicks = [helper] {
        std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The second field is the process name in brackets and may itself hold spaces or brackets,
        // so the line is cut behind the last closing one. What is left starts with field 3, which
        // is why the count below starts at 3.
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        long ticks = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i)
            if (i == 14 || i == 15) ticks += std::stol(field); // user and system time
        return ticks;
    };
    // The helper has already used time on earlier decodes, so the killer waits for growth over
    // this value, not for an absolute one.
    long idle = cpuTicks();
    std::thread killer([&] {
        // once the helper has been busy for a few clock ticks it is inside this decode
        for (int i = 0; i < 2000 && cpuTicks() < idle + 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(helper, SIGKILL);
    });
    // Blocks until the helper has answered or died, which is why the kill has to come from another
    // thread. That thread is joined before anything is checked.
    auto r = JpegXr::decode(large.data(), large.size());
    killer.join();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(decodesRight(good, src));
    EXPECT_NE(DecoderProcess::processId(), helper);
}

TEST(JpegXrDecoderProcess, AHelperThatHangsIsStoppedAfterTheTimeout) {
    Bitmap src = testPicture(64, 48, true);
    Bytes file = *JpegXr::encode(src);
    ASSERT_TRUE(decodesRight(file, src));
    int helper = DecoderProcess::processId();
    ASSERT_GT(helper, 0);
    // A stopped process still exists but does nothing more, so the decode can only end by its
    // timeout.
    ASSERT_EQ(::kill(helper, SIGSTOP), 0);
    DecoderProcess::setTimeout(300);
    auto start = std::chrono::steady_clock::now();
    auto r = JpegXr::decode(file.data(), file.size());
    auto took = std::chrono::steady_clock::now() - start;
    // The timeout is shared by the whole test program, so it is put back before the checks and
    // before the next decode.
    DecoderProcess::setTimeout(DecoderProcess::DEFAULT_TIMEOUT_MS);
    EXPECT_FALSE(r.ok());
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_NE(DecoderProcess::processId(), helper); // the stopped one was ended, not left behind
    // Signal 0 sends nothing and only asks whether the process exists. One that had ended but not
    // been waited for would still answer, so this also proves that it was collected.
    EXPECT_NE(::kill(helper, 0), 0);
    EXPECT_TRUE(decodesRight(file, src));
}

TEST(JpegXrDecoderProcess, DecodesFromSeveralThreadsAtOnce) {
    // Two sizes, so that an answer handed to the wrong thread shows up as a wrong width.
    Bitmap a = testPicture(40, 30, true), b = testPicture(33, 17, false);
    Bytes fa = *JpegXr::encode(a), fb = *JpegXr::encode(b);
    // Four threads add to this count, so it has to be atomic.
    std::atomic<int> right{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // Odd threads decode `a`, even ones `b`. Four threads of ten decodes make the 40
            // expected below.
            for (int i = 0; i < 10; ++i) right += (t % 2 ? decodesRight(fa, a) : decodesRight(fb, b)) ? 1 : 0;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(right.load(), 40);
}
#endif
