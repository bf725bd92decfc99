// SPDX-License-Identifier: GPL-3.0-or-later
// Every kind of page source, bound on a real stage: pixels arrive (at once or through the event
// queue), failures log and draw nothing, late results after a release are dropped.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "LogCapture.h"
#include "StageFixture.h"
#include "TempDir.h"
#include "glim/texture/TextureBytes.h"
#include "glim/texture/TextureLoader.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/VertexBuffer.h"
#include "platform/vector/Shape.h"

using namespace glim;
using glimtest::colourNear;

namespace {

// Encodes a bitmap as PNG in memory, so that tests can feed it to a page as a file or as encoded
// bytes. Cairo hands the data over in pieces and the callback appends each one; a status other
// than success would end the writing.
std::shared_ptr<std::vector<std::uint8_t>> pngBytes(platform::Bitmap bmp) {
    auto out = std::make_shared<std::vector<std::uint8_t>>();
    cairo_surface_t* s = bmp.cairoSurface();
    cairo_surface_write_to_png_stream(
        s,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(closure);
            v->insert(v->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        out.get());
    // The surface is released here, after the writing, because this function holds the reference
    // that cairoSurface() gave it.
    cairo_surface_destroy(s);
    return out;
}

// Packs bytes the way RawLoader's pages expect them: one raw deflate stream, made in a single
// call.
std::vector<std::uint8_t> deflateRaw(const std::vector<std::uint8_t>& in) {
    z_stream z{};
    // Negative window bits select raw deflate with a 32 KB window, without the zlib header and
    // checksum. A positive 15 would put two header bytes in front, which a raw inflater takes for
    // block data.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound is the worst-case size for this input, so the single Z_FINISH call below has
    // room to complete. It must come after deflateInit2, whose settings it reads.
    std::vector<std::uint8_t> out(deflateBound(&z, uLong(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cut from the worst case to what was written; total_out has to be read while the stream is
    // still set up.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A loader that serves fixed bytes and counts how often it is asked. Each call returns a new copy,
// so a page can ask again after a context loss or for a rebuild, and the count shows whether it
// did or whether it refused before reading.
class RawLoader : public TextureLoader {
public:
    RawLoader(unsigned w, unsigned h, std::vector<std::uint8_t> bytes, std::string format = "bgra")
        : TextureLoader(w, h, std::move(format)), bytes_(std::move(bytes)) {}
    std::shared_ptr<Bytes> getBytes() override {
        ++calls;
        return std::make_shared<Bytes>(bytes_);
    }
    int calls = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

// Runs each test on a 128 x 96 stage with a black background, so that 0xFF000000 at a pixel means
// nothing was drawn there. Log lines are captured, since failed loads are checked by their message
// as well as by their callback.
class PageSources : public glimtest::StageFixture {
protected:
    void SetUp() override {
        open(128, 96);
        stage->setBackgroundColor(0x000000);
    }
    // Shows the page's one texture at the origin and reports what happened to the binding.
    std::shared_ptr<GlimImage> show(const std::shared_ptr<GlimTexturePage>& page, std::vector<bool>* bound = nullptr) {
        // One texture covers the whole source. The explicit bind comes before addChild because a
        // page already bound to the stage returns its binding without calling the new callback;
        // the other way round, the result could go unreported. Without a list, adding the image is
        // what binds the page.
        auto tex = page->add("t", 0, 0, unsigned(page->SourceBounds.width), unsigned(page->SourceBounds.height));
        if (bound) page->bind(*stage, [bound](bool ok) { bound->push_back(ok); });
        auto img = std::make_shared<GlimImage>(tex);
        stage->addChild(img);
        return img;
    }
    // Must stay declared before dir, which is initialised from its path; members are built in the
    // order of declaration.
    testsupport::TempDir folder{"glim-pages"};
    const std::filesystem::path dir = folder.path;
    LogCapture log;
};

TEST_F(PageSources, ImageFileArrivesThroughTheEventQueue) {
    auto path = (dir / "red.png").string();
    auto bytes = pngBytes(platform::Bitmap(16, 16, true, 0xFFFF0000));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    auto page = GlimTexturePage::create(path, Rectangle{0, 0, 16, 16}, true, 1);
    std::vector<bool> bound;
    show(page, &bound);
    EXPECT_EQ(page->Bindings[0]->MyTexture, nullptr); // still loading: nothing drawn
    EXPECT_TRUE(colourNear(pixel(capture(), 8, 8), 0xFF000000));
    settle();
    EXPECT_EQ(bound, std::vector<bool>{true});
    EXPECT_TRUE(colourNear(pixel(capture(), 8, 8), 0xFFFF0000));
}

TEST_F(PageSources, WithoutAPosterImagesDecodeOnTheWorker) {
    GlimUtils::Poster = nullptr;
    // With no poster set, decoded results come back through this loop, which the test itself runs
    // while it waits.
    GlimUtils::DecodeLoop = &loop;
    auto path = (dir / "blue.png").string();
    auto bytes = pngBytes(platform::Bitmap(16, 16, true, 0xFF0000FF));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::vector<bool> fromFile, fromBytes, damaged;
    auto filePage = GlimTexturePage::create(path, Rectangle{0, 0, 16, 16}, true, 1);
    show(filePage, &fromFile);
    auto bytesPage = GlimTexturePage::create(std::make_shared<TextureBytes>(bytes), Rectangle{0, 0, 16, 16}, true, 1);
    auto img = show(bytesPage, &fromBytes);
    img->setX(20);
    // Forty bytes of value 1, which do not form an image, so this page has to report false while
    // its two neighbours succeed.
    auto badPage =
        GlimTexturePage::create(std::make_shared<TextureBytes>(std::make_shared<std::vector<std::uint8_t>>(40, 1)),
                                Rectangle{0, 0, 16, 16}, true, 1);
    show(badPage, &damaged)->setX(40);
    // The three results may come in any order, so the wait is for all of them. Comparing whole
    // lists afterwards also shows that each page reported once and not twice.
    ASSERT_TRUE(settleUntil([&] { return !fromFile.empty() && !fromBytes.empty() && !damaged.empty(); }));
    EXPECT_EQ(fromFile, std::vector<bool>{true});
    EXPECT_EQ(fromBytes, std::vector<bool>{true});
    EXPECT_EQ(damaged, std::vector<bool>{false});
    EXPECT_TRUE(log.count(2, "Error loading texture image: ") > 0);
    // The images are 16 wide and start at x 0, 20 and 40, so x 8, 28 and 48 are the middles of the
    // file's, the bytes' and the damaged picture. The last stays background.
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 8, 8), 0xFF0000FF));
    EXPECT_TRUE(colourNear(pixel(shot, 28, 8), 0xFF0000FF));
    EXPECT_TRUE(colourNear(pixel(shot, 48, 8), 0xFF000000));
}

TEST_F(PageSources, MissingFileLogsAndDrawsNothing) {
    auto page = GlimTexturePage::create((dir / "none.png").string(), Rectangle{0, 0, 16, 16}, true, 1);
    std::vector<bool> bound;
    auto img = show(page, &bound);
    settle();
    EXPECT_EQ(bound, std::vector<bool>{false});
    EXPECT_TRUE(log.count(2, "Error loading texture image: ") > 0);
    EXPECT_EQ(page->Bindings[0]->MyTexture, nullptr);
    EXPECT_TRUE(colourNear(pixel(capture(), 8, 8), 0xFF000000));
    // A page without a texture is not a failed draw: the image draws nothing but stays enabled,
    // unlike a child whose render throws.
    EXPECT_TRUE(img->canRender);
}

TEST_F(PageSources, EncodedBytesDecodeFromTheirSlice) {
    auto png = pngBytes(platform::Bitmap(8, 8, true, 0xFF00FF00));
    // Five filler bytes before the PNG and one after it. The slice starts at offset 5 and is as
    // long as the PNG; a decoder starting at offset 0 would meet 0xEE instead of the PNG
    // signature.
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(5, 0xEE);
    buffer->insert(buffer->end(), png->begin(), png->end());
    buffer->push_back(0xEE);
    auto bytes = std::make_shared<TextureBytes>(buffer, 5, unsigned(png->size()));
    auto page = GlimTexturePage::create(bytes, Rectangle{0, 0, 8, 8}, true, 1);
    std::vector<bool> bound;
    show(page, &bound);
    settle();
    EXPECT_EQ(bound, std::vector<bool>{true});
    EXPECT_TRUE(colourNear(pixel(capture(), 4, 4), 0xFF00FF00));
}

TEST_F(PageSources, DamagedBytesLogAndReportNone) {
    auto buffer = std::make_shared<std::vector<std::uint8_t>>(*pngBytes(platform::Bitmap(8, 8)));
    // Half the file keeps the PNG signature but loses the end, so the data is recognised as PNG
    // and then fails while being read.
    buffer->resize(buffer->size() / 2);
    // Starts as a real bitmap, so that the null checked at the end can only have come from the
    // callback.
    std::shared_ptr<platform::Bitmap> got = std::make_shared<platform::Bitmap>(1, 1);
    bool called = false;
    TextureBytes::bitmapDataFromBytes(buffer, [&](auto b) {
        called = true;
        got = b;
    });
    settle();
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);
    EXPECT_TRUE(log.count(2, "Error loading texture image: ") > 0);
}

TEST_F(PageSources, LateResultAfterDisposeIsDropped) {
    auto png = pngBytes(platform::Bitmap(8, 8, true, 0xFF00FF00));
    auto page = GlimTexturePage::create(std::make_shared<TextureBytes>(png), Rectangle{0, 0, 8, 8}, true, 1);
    std::vector<bool> bound;
    show(page, &bound);
    // Taken before dispose, which empties Bindings[0]. Through it the test can see that the late
    // decode put no texture into the released binding.
    auto binding = page->Bindings[0];
    page->dispose();
    EXPECT_TRUE(stage->AllTextures.empty());
    settle();
    // The callback is dropped together with the result: it hears neither true nor false.
    EXPECT_TRUE(bound.empty());
    EXPECT_EQ(binding->MyTexture, nullptr);
    EXPECT_EQ(page->Bindings[0], nullptr);
}

TEST_F(PageSources, RawDeflatedBgraBytes) {
    // 8 x 4 pixels of four bytes, 128 in all. In memory the order is blue, green, red, alpha, so
    // FF 00 80 FF reads back as the colour 0xFF8000FF.
    std::vector<std::uint8_t> pixels(8 * 4 * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 0xFF;     // blue
        pixels[i + 1] = 0x00; // green
        pixels[i + 2] = 0x80; // red
        pixels[i + 3] = 0xFF; // alpha
    }
    auto loader = std::make_shared<RawLoader>(8, 4, deflateRaw(pixels));
    auto page = GlimTexturePage::create(loader, Rectangle{0, 0, 8, 4}, true, 1);
    std::vector<bool> bound;
    show(page, &bound);
    EXPECT_EQ(bound, std::vector<bool>{true}); // uploaded in one step
    EXPECT_TRUE(colourNear(pixel(capture(), 4, 2), 0xFF8000FF));

    // A context loss asks the loader again, and so does a rebuild of the page.
    stage->loseContext();
    settle();
    // One call for the first bind and one for the binding made after the loss; the loader's bytes
    // are not kept from the first time.
    EXPECT_EQ(loader->calls, 2);
    EXPECT_TRUE(colourNear(pixel(capture(), 4, 2), 0xFF8000FF));
    // Holding the old texture allows two checks after the rebuild: the binding has a different
    // one, and the old one was disposed even though this reference still keeps the object alive.
    auto texture = page->Bindings[0]->MyTexture;
    std::vector<bool> updated;
    page->updateContentsAndRebind([&](bool ok) { updated.push_back(ok); });
    EXPECT_EQ(updated, std::vector<bool>{true});
    EXPECT_EQ(loader->calls, 3);
    EXPECT_NE(page->Bindings[0]->MyTexture, texture);
    EXPECT_TRUE(texture->disposed());
    EXPECT_TRUE(colourNear(pixel(capture(), 4, 2), 0xFF8000FF));

    // updateContents does not take loader sources: it logs and never reports.
    updated.clear();
    page->updateContents([&](bool ok) { updated.push_back(ok); });
    settle();
    EXPECT_TRUE(updated.empty());
    EXPECT_TRUE(log.count(2, "Texture with unknown source: ") > 0);
}

TEST_F(PageSources, LoaderFailuresLeaveNoTexture) {
    // Each row fails for one reason. An 8 x 4 picture needs 128 bytes. The five bytes are no valid
    // stream: 1 announces a stored block, whose length 2, 3 is not matched by its complement 4, 5.
    // The second row inflates well, but to 10 bytes. The third names a format that is not taken.
    // The last two carry a good 128-byte stream, so that the size alone is refused. Rows that
    // leave out w and h get 8 and 4.
    struct {
        std::vector<std::uint8_t> bytes;
        std::string format;
        std::string why;
        unsigned w = 8, h = 4;
    } cases[] = {
        {{1, 2, 3, 4, 5}, "bgra", "texture bytes do not inflate to 8 x 4 pixels"},
        {deflateRaw(std::vector<std::uint8_t>(10, 7)), "bgra", "texture bytes do not inflate to 8 x 4 pixels"},
        {std::vector<std::uint8_t>(32, 0), "etc1", "Unsupported compressed texture format: etc1"},
        {deflateRaw(std::vector<std::uint8_t>(128, 7)), "bgra", "texture size 100000 x 100000 out of range", 100000,
         100000},
        {deflateRaw(std::vector<std::uint8_t>(128, 7)), "bgra", "texture size 0 x 4 out of range", 0, 4},
    };
    for (auto& c : cases) {
        auto loader = std::make_shared<RawLoader>(c.w, c.h, c.bytes, c.format);
        // The page stays 8 x 4 whatever size the loader claims, so in the last two rows it is the
        // loader's size that is rejected.
        auto page = GlimTexturePage::create(loader, Rectangle{0, 0, 8, 4}, true, 1);
        std::vector<bool> bound;
        show(page, &bound);
        EXPECT_EQ(bound, std::vector<bool>{false}) << c.format;
        EXPECT_TRUE(log.count(2, "Error loading texture bytes: " + c.why) > 0) << c.why;
        // A size of zero or above the limit is turned down from the numbers alone, before getBytes
        // runs and before memory for the pixels is needed.
        if (c.w == 0 || c.w > TextureLoader::MAX_SIDE) EXPECT_EQ(loader->calls, 0); // refused before reading
        EXPECT_EQ(page->Bindings[0]->MyTexture, nullptr);
        page->dispose();
    }
    EXPECT_TRUE(colourNear(pixel(capture(), 4, 2), 0xFF000000));
}

TEST_F(PageSources, VectorArtIsRasterisedAtThePageScale) {
    auto shape = platform::vector::Shape::create();
    shape->graphics().beginFill(0x0000FF);
    shape->graphics().drawRect(0, 0, 20, 10);
    auto img = GlimImage::fromDisplayObject(shape);
    ASSERT_NE(img->Texture, nullptr);
    EXPECT_TRUE(img->TextureOwner);
    EXPECT_EQ(img->Texture->Width, 20u);
    // The 20 x 10 rectangle now covers x 4 to 23 and y 0 to 9. The samples are just inside its top
    // left, at its last column and row (23, 9), and outside it at x 25.
    img->setX(4);
    stage->addChild(img);
    auto shot = capture();
    EXPECT_TRUE(colourNear(pixel(shot, 5, 5), 0xFF0000FF));
    EXPECT_TRUE(colourNear(pixel(shot, 23, 9), 0xFF0000FF));
    EXPECT_TRUE(colourNear(pixel(shot, 25, 5), 0xFF000000));
}

TEST_F(PageSources, TextImagesAreUnsmoothedOwnersReleasedOnRemoval) {
    platform::vector::TextFormat format("DejaVu Sans", 20, 0xFFFFFF);
    auto img = GlimImage::fromText("Hello", format);
    ASSERT_NE(img->Texture, nullptr);
    EXPECT_FALSE(img->Smoothing);
    EXPECT_TRUE(img->TextureOwner);
    EXPECT_GT(img->Texture->Width, 30u);
    EXPECT_GT(img->Texture->Height, 15u);
    stage->addChild(img);
    auto shot = capture();
    int lit = 0;
    // The image stands at the origin, so texture and stage coordinates agree. The text is white on
    // black, which makes the blue byte alone a measure of brightness; pixels above half count as
    // lit.
    for (int y = 0; y < int(img->Texture->Height); ++y)
        for (int x = 0; x < int(img->Texture->Width); ++x)
            if ((pixel(shot, x, y) & 0xFF) > 0x80) ++lit;
    EXPECT_GT(lit, 40); // the letters are drawn
    // The image owns its texture, so leaving the stage releases it and clears the image's pointer.
    // An image sharing a page's texture must not do this, as others may still draw from it.
    stage->removeChild(img);
    EXPECT_TRUE(stage->AllTextures.empty());
    EXPECT_EQ(img->Texture, nullptr);
}

TEST_F(PageSources, UpdateContentsRedrawsFromTheSource) {
    auto bmp = std::make_shared<platform::Bitmap>(16, 16, true, 0xFFFF0000);
    auto page = GlimTexturePage::create(bmp, Rectangle{0, 0, 16, 16}, true, 1);
    show(page);
    EXPECT_TRUE(colourNear(pixel(capture(), 8, 8), 0xFFFF0000));
    // This changes the bitmap that the page holds as its source. updateContents reads it again and
    // reports before it returns, so no settle is needed.
    bmp->fill(0xFF00FF00);
    std::vector<bool> updated;
    page->updateContents([&](bool ok) { updated.push_back(ok); });
    EXPECT_EQ(updated, std::vector<bool>{true});
    EXPECT_TRUE(colourNear(pixel(capture(), 8, 8), 0xFF00FF00));
}

TEST_F(PageSources, UpdateAndRebindPicksUpTexturesAddedLater) {
    auto bmp = std::make_shared<platform::Bitmap>(32, 16, true, 0xFFFF0000);
    // Left half red, right half blue: the colour on the stage tells which part of the page an
    // image draws.
    bmp->fillRect(16, 0, 16, 16, 0xFF0000FF);
    auto page = GlimTexturePage::create(bmp, Rectangle{0, 0, 32, 16}, true, 1);
    show(page);
    // Added after show() has bound the page, whose vertex buffer was built for one texture of four
    // vertices. The rebuild makes it eight, and only then does the new texture have a place to
    // draw from.
    auto right = page->add("right", 16, 0, 16, 16);
    auto img = std::make_shared<GlimImage>(right);
    img->setY(40);
    stage->addChild(img);
    // Its slot is not in the buffers yet.
    EXPECT_EQ(page->Bindings[0]->Vertexes->numVertices(), 4);
    std::vector<bool> updated;
    page->updateContentsAndRebind([&](bool ok) { updated.push_back(ok); });
    EXPECT_EQ(updated, std::vector<bool>{true});
    EXPECT_EQ(page->Bindings[0]->Vertexes->numVertices(), 8);
    auto shot = capture();
    // The second image covers x 0 to 15 and y 40 to 55. Blue at (8, 48) shows it takes the right
    // half; black at (20, 48) shows it is 16 wide and not the full 32.
    EXPECT_TRUE(colourNear(pixel(shot, 8, 48), 0xFF0000FF));
    EXPECT_TRUE(colourNear(pixel(shot, 20, 48), 0xFF000000));
}

TEST_F(PageSources, SecondBindReturnsTheSameBindingSilently) {
    auto page = GlimTexturePage::create(std::make_shared<platform::Bitmap>(8, 8), Rectangle{0, 0, 8, 8}, true, 1);
    page->add("t", 0, 0, 8, 8);
    std::vector<bool> first, second;
    auto a = page->bind(*stage, [&](bool ok) { first.push_back(ok); });
    auto b = page->bind(*stage, [&](bool ok) { second.push_back(ok); });
    EXPECT_EQ(a, b);
    EXPECT_EQ(first, std::vector<bool>{true});
    // The second caller gets the existing binding and its callback is not run, so code that waits
    // for the callback has to be the first to bind.
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(stage->AllTextures.size(), 1u);
    page->dispose(0, true);
    EXPECT_EQ(stage->AllTextures.size(), 1u); // a rebind keeps the page registered
    page->dispose(0);
    EXPECT_TRUE(stage->AllTextures.empty());
}

} // namespace

// A page sized to its own pixels draws exactly what the power-of-two page of the same source
// draws, holds only its own pixels on the GPU, and comes back the same after a context loss.
TEST_F(PageSources, PageFittedToItsPixelsDrawsLikeAPowerOfTwoPage) {
    // These hide the W and H that other tests use for the stage size. Two pictures of 100 x 36, at
    // y 0 and y 40, end at row 75 and fit on the 128 x 96 stage.
    constexpr int W = 100, H = 36; // neither a power of two
    // Every pixel differs from its neighbours, so a coordinate off by a texel shows.
    auto colour = [](int x, int y) {
        // No channel spills into the next: red reaches 99 * 2 + 55 = 253, green 35 * 7 = 245, and
        // blue is masked to a byte. One step right changes red by 2, one step down changes green
        // by 7.
        return 0xFF000000u | std::uint32_t(x * 2 + 55) << 16 | std::uint32_t(y * 7) << 8 |
               std::uint32_t((x * 13 + y * 29) & 0xFF);
    };
    int made = 0;
    // A factory rather than a bitmap, so the art is drawn anew whenever a page is built and made
    // counts the builds.
    TextureFactory art = [&] {
        ++made;
        auto bmp = std::make_shared<platform::Bitmap>(W, H, false, 0xFF000000);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) bmp->setPixel(x, y, colour(x, y));
        return TextureSource(bmp);
    };
    auto pot = GlimTexturePage::create(art, Rectangle{0, 0, W, H}, false, 1);
    auto fitted = GlimTexturePage::create(art, Rectangle{0, 0, W, H}, false, 1);
    // Its texture is cut before the page is fitted, as for the background.
    auto potTexture = pot->add("t", 0, 0, W, H);
    auto fittedTexture = fitted->add("t", 0, 0, W, H);
    // Fitting has to correct textures that were already cut. On a 128 x 64 page this one ends at U
    // 100/128 = 0.78125 and V 36/64 = 0.5625; on a page of its own size both become 1.
    fitted->fitToPixels();
    EXPECT_DOUBLE_EQ(fittedTexture->MaxU, 1.0);
    EXPECT_DOUBLE_EQ(fittedTexture->MaxV, 1.0);
    EXPECT_EQ(pot->PixelWidth, 128u);
    EXPECT_EQ(pot->PixelHeight, 64u);
    EXPECT_EQ(fitted->PixelWidth, unsigned(W));
    EXPECT_EQ(fitted->PixelHeight, unsigned(H));

    // The count covers all live textures, so it is read before either page is bound and later
    // checks use the difference.
    const std::size_t before = platform::gpu::Texture::liveBytes();
    stage->addChild(std::make_shared<GlimImage>(potTexture));
    auto fittedImage = std::make_shared<GlimImage>(fittedTexture);
    fittedImage->setY(40);
    stage->addChild(fittedImage);
    settle();
    ASSERT_TRUE(pot->Bindings[0]->MyTexture && fitted->Bindings[0]->MyTexture);
    EXPECT_EQ(fitted->Bindings[0]->MyTexture->storedBytes(), std::size_t(W) * H * 4);
    // The larger page stores 128 * 64 = 8192 pixels and the fitted one 100 * 36 = 3600, at four
    // bytes each: 47168 bytes together.
    EXPECT_EQ(platform::gpu::Texture::liveBytes() - before, std::size_t(128 * 64 + W * H) * 4);

    // The fitted page (40 rows down) against the art itself and against the other page.
    auto check = [&](const platform::Bitmap& shot) {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // Exact equality instead of colourNear: sampling a little off the texel centres
                // would blend neighbours and change a value by a few steps, which a tolerance
                // could let pass.
                ASSERT_EQ(shot.getPixel(x, y + 40), colour(x, y)) << x << "," << y;
                ASSERT_EQ(shot.getPixel(x, y), colour(x, y)) << x << "," << y;
            }
    };
    auto shot = capture();
    check(shot);

    // After a loss the art is made again and the fitted page keeps its size.
    stage->loseContext();
    settle();
    // Two pages, each built once when first shown and once after the loss.
    EXPECT_EQ(made, 4);
    ASSERT_TRUE(fitted->Bindings[0] && fitted->Bindings[0]->MyTexture);
    EXPECT_EQ(fitted->Bindings[0]->MyTexture->width(), W);
    EXPECT_EQ(fitted->Bindings[0]->MyTexture->height(), H);
    check(capture());

    // Released, the textures' storage is no longer counted.
    pot->dispose();
    fitted->dispose();
    EXPECT_EQ(platform::gpu::Texture::liveBytes(), before);
}

// The box where a texture's pixels are all opaque, found from the pixels each upload brings:
// a draw of it hides what lies beneath there.
TEST_F(PageSources, EachUploadFindsWhereATextureIsWhollyOpaque) {
    // A 64 x 48 picture: transparent margin, an opaque card with its corners cut, a hole.
    auto bmp = std::make_shared<platform::Bitmap>(64, 48, true, 0x00000000);
    // The card covers x 4 to 59 and y 6 to 41.
    bmp->fillRect(4, 6, 56, 36, 0xFF336699);
    // Cuts a staircase into the top left corner: row 6 loses three pixels, row 7 two and row 8
    // one.
    for (int i = 0; i < 3; ++i) bmp->fillRect(4, 6 + i, 3 - i, 1, 0x00000000);
    auto page = GlimTexturePage::create(TextureSource(bmp), Rectangle{0, 0, 64, 48}, true, 1);
    auto left = page->add("left", 0, 0, 32, 48);
    // Rows 0 to 4 lie wholly in the margin above the card, so this texture has no opaque box at
    // all.
    auto clear = page->add("clear", 0, 0, 64, 5);
    auto whole = page->add("whole", 0, 0, 64, 48);
    bool done = false;
    page->bind(*stage, [&](bool) { done = true; });
    ASSERT_TRUE(settleUntil([&] { return done; }));
    ASSERT_TRUE(whole->OpaqueCore);
    // The largest box round the middle: clear of the cut corner's rows, or of its columns.
    const auto& c = *whole->OpaqueCore;
    // The box holds left, top, right and bottom, with right and bottom just outside it. Every
    // pixel within must have full alpha, since a draw relies on the box to hide what is beneath.
    for (int y = c[1]; y < c[3]; ++y)
        for (int x = c[0]; x < c[2]; ++x) ASSERT_EQ(bmp->getPixel(x, y) >> 24, 0xFFu) << x << "," << y;
    // Avoiding the cut by columns leaves 53 * 36 = 1908 pixels, avoiding it by rows 56 * 33 =
    // 1848. The box must be at least as large as the better of the two.
    EXPECT_GE((c[2] - c[0]) * (c[3] - c[1]), 53 * 36);
    ASSERT_TRUE(left->OpaqueCore);
    EXPECT_LE((*left->OpaqueCore)[2], 32) << "within its own rectangle";
    EXPECT_FALSE(clear->OpaqueCore) << "nothing opaque";

    // New pixels, new boxes: the box keeps clear of a hole made in the middle.
    bmp->fillRect(30, 20, 4, 4, 0x00000000);
    // Reset first, or the wait below would end at once on the result of the bind.
    done = false;
    page->updateContents([&](bool) { done = true; });
    ASSERT_TRUE(settleUntil([&] { return done; }));
    // Having no box here is accepted, as it merely hides nothing; a box that includes the hole
    // would be wrong.
    if (whole->OpaqueCore) {
        const auto& d = *whole->OpaqueCore;
        for (int y = d[1]; y < d[3]; ++y)
            for (int x = d[0]; x < d[2]; ++x) ASSERT_EQ(bmp->getPixel(x, y) >> 24, 0xFFu) << x << "," << y;
    }
    // An opaque page is opaque everywhere, without looking.
    auto solid = GlimTexturePage::create(TextureSource(std::make_shared<platform::Bitmap>(32, 32, false, 0xFF000000)),
                                         Rectangle{0, 0, 32, 32}, false, 1);
    auto all = solid->add("all", 0, 0, 32, 32);
    done = false;
    solid->bind(*stage, [&](bool) { done = true; });
    ASSERT_TRUE(settleUntil([&] { return done; }));
    ASSERT_TRUE(all->OpaqueCore);
    EXPECT_EQ(*all->OpaqueCore, (std::array<int, 4>{0, 0, 32, 32}));
    page->dispose();
    solid->dispose();
}

TEST_F(PageSources, APageNothingShowsLetsItsPixelsGoAndIsMadeAgainWhenShown) {
    int made = 0;
    auto factory = TextureFactory([&made] {
        ++made;
        return TextureSource(std::make_shared<platform::Bitmap>(16, 16, true, 0xFF00FF00));
    });
    auto passing = GlimTexturePage::create(factory, Rectangle{0, 0, 16, 16}, true, 1);
    passing->ReleaseWhenUnused = true;
    auto kept = GlimTexturePage::create(std::make_shared<platform::Bitmap>(16, 16, true, 0xFFFF0000),
                                        Rectangle{0, 0, 16, 16}, true, 1);
    // Both images are kept in variables, so they outlive their removal and the first can be put
    // back later.
    auto a = show(passing), b = show(kept);
    b->setX(40);
    auto draws = [&](unsigned n) {
        for (unsigned i = 0; i < n; ++i) stage->draw();
    };
    // Shown, it stays however long.
    draws(GlimTexturePage::RELEASE_UNUSED_AFTER + 10);
    ASSERT_TRUE(passing->Bindings[0]);
    EXPECT_EQ(made, 1);
    stage->removeChild(a);
    stage->removeChild(b);
    // The limit is tested from both sides: one draw short of it the page is still bound, and the
    // next draw releases it. The long run while it was shown did not count towards the limit.
    draws(GlimTexturePage::RELEASE_UNUSED_AFTER - 1);
    EXPECT_TRUE(passing->Bindings[0]) << "not yet";
    draws(1);
    EXPECT_FALSE(passing->Bindings[0]);
    // Released also means no longer registered with the stage, not just without a texture.
    EXPECT_EQ(stage->AllTextures.count(passing.get()), 0u);
    EXPECT_TRUE(kept->Bindings[0]) << "a page not marked stays";
    // Shown again: made anew from its source, the same picture.
    stage->addChild(a);
    // Adding the image binds the page again and runs the factory at once, before any draw.
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(colourNear(pixel(capture(), 8, 8), 0xFF00FF00));
}
