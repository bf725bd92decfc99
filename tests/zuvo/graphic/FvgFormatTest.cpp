// SPDX-License-Identifier: GPL-3.0-or-later
// FVG and FVL files: the byte layout, the short forms, version handling, round trips and a
// table of malformed files the reader must survive.
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "platform/Files.h"
#include "platform/vector/PathCode.h"
#include "zuvo/graphic/ImageData.h"
#include "zuvo/graphic/ImageDataFVG.h"

using namespace zuvo;
using platform::Matrix;
using platform::vector::PathCode;
using Kind = GraphicsCommand::Kind;

namespace {
std::vector<uint8_t> bytesOf(const ByteArray& b) {
    return b.bytes();
}

// Shifting the bit pattern, rather than copying its bytes, puts the low byte first on any host:
// 1.0f is 0x3F800000 and is appended as 00 00 80 3F.
void appendF32(std::vector<uint8_t>& v, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(u >> (8 * i)));
}

// Takes the vector by value and moves it in. Reading starts at position 0, so tests that build
// their input here don't rewind before the first read.
ByteArray fromBytes(std::vector<uint8_t> v) {
    return ByteArray(std::move(v));
}

GraphicsCommand gradient() {
    GraphicsCommand g;
    g.kind = Kind::GradientFill;
    g.GradientType = GraphicsCommand::GT_RADIAL;
    g.SpreadMethod = GraphicsCommand::SM_REFLECT;
    g.InterpolationMethod = GraphicsCommand::IM_RGB;
    g.FocalPointRatio = 0.25;
    g.GradientMatrix = Matrix{0.5, 0.25, -0.25, 0.5, 10, 20};
    g.Colors = {0xFF0000, 0x00FF00, 0x0000FF};
    g.Alphas = {1, 0.5, 0.25};
    g.Ratios = {0, 128, 255};
    return g;
}

// One triangle with its indices, vertices and texture coordinates all present. The transform test
// also relies on these vertices, so changing them changes the numbers expected there.
GraphicsCommand triangles() {
    GraphicsCommand t;
    t.kind = Kind::TrianglePath;
    t.Culling = GraphicsCommand::TC_NONE;
    t.Indices = std::vector<int>{0, 1, 2};
    t.Vertices = std::vector<double>{0, 0, 10, 0, 0, 10};
    t.UvtData = std::vector<double>{0, 0, 1, 0, 0, 1};
    return t;
}

// A picture with every kind of thing a file holds.
std::shared_ptr<ImageData> richPicture() {
    // Each call builds a new, equal picture, so a test can compare one it has handed over with a
    // fresh one. The entities are, in order, the command list at 0, the text at 1 and the child at
    // 2; tests address them by index. The stored files are compared with this picture too, so a
    // change here must go together with new fixtures.
    auto img = ImageData::create("rich");
    img->addMetadata("author", Value("Kiwabi"));
    img->addMetadata("anchor", Vector2D(1.5, -2.25));
    GraphicsCommandList list;
    list.push_back(GraphicsCommand::solidFill(0x336699, 0.5));
    // Each path code takes its own number of coordinates: 2 for the move, 2 for the line, 4 for
    // the curve, 6 for the cubic, 4 for the wide line and none for the close, 18 in all.
    list.push_back(GraphicsCommand::path({PathCode::MOVE_TO, PathCode::LINE_TO, PathCode::CURVE_TO,
                                          PathCode::CUBIC_CURVE_TO, PathCode::WIDE_LINE_TO, PathCode::CLOSE_PATH},
                                         {0, 0, 10, 0, 15, 5, 10, 10, 5, 12, 2, 12, 0, 10, 0, 0, 0, 5},
                                         GraphicsCommand::GPW_NON_ZERO));
    list.push_back(GraphicsCommand::endFill());
    list.push_back(gradient());
    list.push_back(triangles());
    list.push_back(GraphicsCommand::stroke(2.5, GraphicsCommand::solidFill(0x112233, 0.75), GraphicsCommand::CS_SQUARE,
                                           GraphicsCommand::JS_BEVEL, 4));
    // A stroke carries a whole fill inside it, here a gradient instead of the solid colour of the
    // stroke before, so both kinds of nested fill go through the file.
    GraphicsCommand gradientStroke = GraphicsCommand::stroke(1, gradient());
    gradientStroke.PixelHinting = true;
    gradientStroke.ScaleMode = GraphicsCommand::LS_VERTICAL;
    list.push_back(gradientStroke);
    // A command left as constructed must keep its place in the list as well.
    list.push_back(GraphicsCommand{});
    img->addDrawCommands(list);

    TextData t("Hello world");
    t.Name = "label";
    t.X = 3, t.Y = 4, t.Width = 100, t.Height = 20, t.Alpha = 0.5, t.Scale = 2;
    t.Embed = true;
    t.Transform = Matrix::translation(5, 6);
    TextDataFormat f;
    f.Font = "DejaVu Sans";
    f.Color = 0xFF8800;
    f.Size = 18;
    f.Align = "center";
    f.Bold = true;
    f.Leading = 2;
    t.DefaultFormat = f;
    // The span starts as a copy of the default format and then differs in style, alignment and
    // leading. Leading is set in one format and unset in the other, so the file has to tell "no
    // value" from a number.
    TextDataFormat span = f;
    span.Italic = true;
    span.Bold = false;
    span.Align = "justify";
    span.Leading.reset();
    span.BeginIndex = 0, span.EndIndex = 5;
    t.FormatSpans.push_back(span);
    img->addTextData(t);

    auto child = ImageData::create("child");
    child->addDrawCommands({GraphicsCommand::solidFill(0xFF0000)});
    img->addChild(child);

    auto f1 = ImageData::create("one");
    f1->addDrawCommands({GraphicsCommand::solidFill(1)});
    // Without a name, and with an empty string as metadata, this frame covers the zero-length
    // forms of both.
    auto f2 = ImageData::create(); // unnamed frame
    f2->addMetadata("empty", Value(""));
    img->addFrame(f1);
    img->addFrame(f2);
    return img;
}
} // namespace

TEST(FvgFile, ARichPictureReadsBackEqual) {
    auto img = richPicture();
    LogCapture log;
    ByteArray bytes = img->write();
    // Reading begins at the current position, so the stream is rewound after the write.
    bytes.setPosition(0);
    auto back = ImageDataFVG::read(bytes);
    EXPECT_TRUE(back->equals(*img));
    EXPECT_EQ(bytes.bytesAvailable(), 0u) << "the whole file is read";
    EXPECT_EQ(log.errors(), 0);
    // and the bytes written again are the same
    EXPECT_EQ(bytesOf(back->write()), bytesOf(bytes));
    // equality is not trivially true
    auto other = richPicture();
    // Entity 1 is the text. The change is to one number deep inside a span, so equality has to
    // reach that far down to notice it.
    std::get<TextData>((*other->Entities)[1]).FormatSpans[0].EndIndex = 6;
    EXPECT_FALSE(other->equals(*img));
}

TEST(FvgFile, BytesAreLittleEndianAsTheTablesSay) {
    auto img = ImageData::create("A");
    img->addMetadata("v", Vector2D(1, 2));
    img->addDrawCommands({GraphicsCommand::solidFill(0x11223344, 0.5)});
    // Counts and lengths take 16 bits with the low byte first, so the name "A" is 1, 0, 'A'. The 1
    // before the metadata count says that metadata is present, and the 2 after the key marks a
    // vector, stored as two floats.
    std::vector<uint8_t> want = {1,                        // version
                                 1, 0, 'A',                // name
                                 1, 1, 0,   1, 0, 'v', 2}; // metadata: one vector
    appendF32(want, 1);
    appendF32(want, 2);
    // The colour 0x11223344 has four different bytes, so any mistake in their order shows: it must
    // appear as 44 33 22 11.
    want.insert(want.end(), {1, 0, 1, 1, 0, 6, 0x44, 0x33, 0x22, 0x11}); // one list, one solid fill
    appendF32(want, 0.5);
    want.insert(want.end(), {0, 0}); // no frames
    ByteArray out;
    // The stream is set to the opposite order first: the writer must use little-endian whatever it
    // finds, then restore the caller's setting.
    out.setEndian(ByteArray::Endian::BIG_ENDIAN_ORDER);
    img->writeTo(out);
    EXPECT_EQ(bytesOf(out), want);
    EXPECT_EQ(out.endian(), ByteArray::Endian::BIG_ENDIAN_ORDER) << "the stream's order is given back";
}

TEST(FvgFile, MatrixShortForms) {
    // The first byte gives the form: 0 for no matrix, 2 for the identity, 3 for a pure translation
    // with two floats (1 + 8 = 9 bytes) and 1 for anything else with six floats (1 + 24 = 25
    // bytes). Only the first byte of head is compared.
    struct Case {
        std::optional<Matrix> m;
        std::vector<uint8_t> head;
        size_t size;
    } cases[] = {
        {std::nullopt, {0}, 1},
        {Matrix{}, {2}, 1},
        {Matrix::translation(3, -4), {3}, 9},
        {Matrix::translation(0, 7), {3}, 9},
        {Matrix{2, 0, 0, 1, 0, 0}, {1}, 25},
        {Matrix{1, 0.5, 0, 1, 3, 4}, {1}, 25},
    };
    for (const auto& c : cases) {
        ByteArray b;
        ImageDataFVG::writeMatrix(c.m, b);
        ASSERT_EQ(b.length(), c.size);
        EXPECT_EQ(b[0], c.head[0]);
        b.setPosition(0);
        EXPECT_EQ(ImageDataFVG::readMatrix(b), c.m);
    }
    ByteArray t;
    ImageDataFVG::writeMatrix(Matrix::translation(3, -4), t);
    std::vector<uint8_t> want = {3};
    appendF32(want, 3);
    appendF32(want, -4);
    EXPECT_EQ(bytesOf(t), want);
    // any other form reads as none, with nothing after it
    for (uint8_t form : {4, 9, 0x80, 0xFF}) {
        // The 42 stands in for whatever follows the matrix. A position of 1 afterwards shows that
        // only the form byte was consumed.
        ByteArray b = fromBytes({form, 42});
        EXPECT_EQ(ImageDataFVG::readMatrix(b), std::nullopt);
        EXPECT_EQ(b.position(), 1u);
    }
}

TEST(FvgFile, VersionZeroGivesAnEmptyImageAndTheWarning) {
    auto img = richPicture();
    ByteArray b = img->write();
    // Byte 0 of a file is its version, so this alters nothing else.
    b[0] = 0;
    b.setPosition(0);
    LogCapture log;
    auto back = ImageDataFVG::read(b);
    // The first argument is 1 here, while truncated and corrupt files are counted with 2: a bad
    // version is reported differently from damaged data.
    EXPECT_EQ(log.count(1, "Tried to load bad/incompatible FVG"), 1);
    EXPECT_FALSE(back->Name);
    EXPECT_FALSE(back->Entities);
    // readTo leaves the image as it was
    auto keep = richPicture();
    b.setPosition(0);
    EXPECT_FALSE(ImageDataFVG::readTo(b, *keep));
    EXPECT_TRUE(keep->equals(*richPicture()));
    // a negative version is as bad
    b[0] = 0xFF;
    b.setPosition(0);
    EXPECT_FALSE(ImageDataFVG::readTo(b, *keep));
    // The capture spans the whole test, so the three messages are one from read and one from each
    // of the two readTo calls.
    EXPECT_EQ(log.count(1, "Tried to load bad/incompatible FVG"), 3);
}

TEST(FvgFile, BitmapAndShaderFillsComeBackYellow) {
    GraphicsCommand bitmap, shader;
    bitmap.kind = Kind::BitmapFill;
    shader.kind = Kind::ShaderFill;
    auto img = ImageData::create();
    img->addDrawCommands({bitmap, shader});
    ByteArray b = img->write();
    // the writer never produces kinds 1 and 5: both are solid fills
    std::vector<uint8_t> fill = {6, 0x00, 0xFF, 0xFF, 0x00};
    appendF32(fill, 1);
    // Nine bytes come before the first command: version (1), empty name (2), no metadata (1),
    // entity count (2), entity kind (1) and command count (2). The last two bytes are the frame
    // count. What remains is the two fills, 9 bytes each.
    std::vector<uint8_t> body(b.bytes().begin() + 9, b.bytes().end() - 2);
    std::vector<uint8_t> two = fill;
    two.insert(two.end(), fill.begin(), fill.end());
    EXPECT_EQ(body, two);
    b.setPosition(0);
    auto back = ImageDataFVG::read(b);
    const auto& list = std::get<GraphicsCommandList>(back->Entities->at(0));
    ASSERT_EQ(list.size(), 2u);
    for (const auto& c : list) EXPECT_EQ(c, GraphicsCommand::solidFill(0xFFFF00, 1));
    // kinds 1 and 5 in a file (without payload) read the same way
    ByteArray raw = fromBytes({1, 0, 0, 0, 1, 0, 1, 3, 0, 1, 5, 2, 0, 0});
    auto r = ImageDataFVG::read(raw);
    const auto& rl = std::get<GraphicsCommandList>(r->Entities->at(0));
    ASSERT_EQ(rl.size(), 3u);
    EXPECT_EQ(rl[0], GraphicsCommand::solidFill(0xFFFF00, 1));
    EXPECT_EQ(rl[1], GraphicsCommand::solidFill(0xFFFF00, 1));
    // The end-fill, kind 2, directly follows the 5. It is only recognised if the reader takes no
    // payload for kinds 1 and 5.
    EXPECT_EQ(rl[2].kind, Kind::EndFill);
}

TEST(FvgFile, ATextRecordWithoutFormatsEndsInTwoZeros) {
    auto img = ImageData::create();
    TextData t("Hi");
    img->addTextData(t);
    ByteArray b = img->write();
    // Version 1, no name, no metadata, one entity of kind 2, then the text with its 16-bit length.
    // The six floats that follow are the untouched defaults.
    std::vector<uint8_t> want = {1, 0, 0, 0, 1, 0, 2, 2, 0, 'H', 'i'};
    for (float f : {0.f, 0.f, 0.f, 0.f, 1.f, 1.f}) appendF32(want, f);
    want.insert(want.end(), {0, 0, 0, 0, 0, 0}); // embed, empty name, no matrix, no default, no spans
    want.insert(want.end(), {0, 0});             // no frames
    EXPECT_EQ(bytesOf(b), want);
}

TEST(FvgFile, FormatCodesAndTheirFallbacks) {
    // the writer writes 0 for an alignment it does not know; the reader keeps "left" for it
    auto img = ImageData::create();
    TextData t("x");
    TextDataFormat f;
    f.Align = "middle";
    f.Bold = f.Italic = true;
    t.DefaultFormat = f;
    img->addTextData(t);
    ByteArray b = img->write();
    // align and style bytes sit after font (2), colour (4), size (4)
    size_t formatAt = b.length() - 2 /*frames*/ - 1 /*spans*/ - 4 - 4 - 1 - 1 - 4 - 4 - 2;
    // Counting back from the end, there are 2 bytes of frames, 1 of spans and a 20-byte format,
    // which ends in two 4-byte fields. The alignment byte is therefore at length - 13 and the
    // style byte at length - 12.
    EXPECT_EQ(b[formatAt + 10], 0);
    EXPECT_EQ(b[formatAt + 11], ImageDataFVG::TS_BOLD_ITALIC);
    b.setPosition(0);
    auto back = ImageDataFVG::read(b);
    const auto& bf = *std::get<TextData>(back->Entities->at(0)).DefaultFormat;
    EXPECT_EQ(bf.Align, "left");
    EXPECT_TRUE(bf.Bold && bf.Italic);
    // Leading was never set, and it must come back unset rather than as zero.
    EXPECT_FALSE(bf.Leading);
}

TEST(FvgFile, MetadataOfAnotherTypeIsLoggedAndWrittenAsKindZero) {
    auto img = ImageData::create();
    // Added before "b" but expected after it in the file, so the order of insertion plays no part.
    img->addMetadata("n", Value(5));
    img->addMetadata("b", Value("x"));
    LogCapture log;
    ByteArray b = img->write();
    EXPECT_EQ(log.count(2, "Unknown type in metadata: 5"), 1);
    // names in text order: "b" then "n" with kind 0
    std::vector<uint8_t> want = {1, 0, 0, 1, 2, 0, 1, 0, 'b', 1, 1, 0, 'x', 1, 0, 'n', 0, 0, 0, 0, 0};
    EXPECT_EQ(bytesOf(b), want);
    b.setPosition(0);
    auto back = ImageDataFVG::read(b);
    ASSERT_TRUE(back->Metadata);
    EXPECT_EQ(back->Metadata->getOwn("b"), Value("x"));
    // An entry of kind 0 has no value after it; the reader steps over it and keeps no key, so this
    // metadata doesn't survive a round trip.
    EXPECT_FALSE(back->Metadata->hasOwn("n"));
}

TEST(FvlLibrary, NamesAreWrittenInTextOrderAndReadBack) {
    std::map<std::string, std::shared_ptr<ImageData>> lib;
    lib["b"] = richPicture();
    lib["a"] = ImageData::create("first");
    ByteArray out;
    ImageDataFVG::writeLibraryTo(lib, out);
    // The picture count takes bytes 0 and 1, the length of the first name bytes 2 and 3, and the
    // name itself byte 4. The first picture starts right after it at byte 5, with no length of its
    // own stored in between.
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 1); // length of "a"
    EXPECT_EQ(out[4], 'a');
    EXPECT_EQ(out[5], 1); // its version byte
    out.setPosition(0);
    auto back = ImageDataFVG::readLibrary(out);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back["a"]->equals(*lib["a"]));
    EXPECT_TRUE(back["b"]->equals(*lib["b"]));
}

// Every broken file is a logged error and an empty result, never a crash.
TEST(FvgFile, MalformedFilesAreRefused) {
    ByteArray good = richPicture()->write();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    std::vector<uint8_t> deep;
    deep.push_back(1);
    // Each round adds one picture with no name, no metadata and one entity of kind 3, a nested
    // picture. The version byte appears once, at the very front. The loop makes MAX_DEPTH + 2
    // levels, and the nesting error must come before the reader runs out of bytes.
    for (int i = 0; i <= ImageDataFVG::MAX_DEPTH + 1; ++i) deep.insert(deep.end(), {0, 0, 0, 1, 0, 3});
    std::vector<uint8_t> deepFrames;
    deepFrames.push_back(1);
    // The same nesting through frames: no name, no metadata, no entities, one frame.
    for (int i = 0; i <= ImageDataFVG::MAX_DEPTH + 1; ++i) deepFrames.insert(deepFrames.end(), {0, 0, 0, 0, 0, 1, 0});
    std::vector<uint8_t> deepStroke = {1, 0, 0, 0, 1, 0, 1, 1, 0};
    // Each stroke is 13 bytes, kind 7 and twelve zeros, and the next stroke stands where its fill
    // belongs. The error expected is the general one for corrupt data, not the one for nesting.
    for (int i = 0; i <= ImageDataFVG::MAX_DEPTH + 1; ++i) {
        deepStroke.push_back(7);
        for (int k = 0; k < 8; ++k) deepStroke.push_back(0);
        deepStroke.insert(deepStroke.end(), {0, 0, 0, 0});
    }
    // The layout is complete: a list of 65535 one-byte commands of kind 0 and a frame count of
    // zero, 65546 bytes in all. Only the memory needed for the commands can make the reader refuse
    // it.
    std::vector<uint8_t> nulls = {1, 0, 0, 0, 1, 0, 1, 0xFF, 0xFF};
    nulls.resize(nulls.size() + 65535 + 2, 0);
    // Most of these share the opening 1, 0, 0, 0, 1, 0: version, empty name, no metadata, one
    // entity. The oversized counts promise far more than the bytes behind them hold.
    std::vector<Case> cases = {
        {"empty file", {}, "Truncated FVG"},
        {"version only", {1}, "Truncated FVG"},
        {"name longer than the file", {1, 0xFF, 0xFF, 'a'}, "Truncated FVG"},
        {"command kind 9", {1, 0, 0, 0, 1, 0, 1, 1, 0, 9, 0, 0}, "Corrupt FVG!"},
        {"command kind 255", {1, 0, 0, 0, 1, 0, 1, 1, 0, 255}, "Corrupt FVG!"},
        {"entity kind 4", {1, 0, 0, 0, 1, 0, 4, 0, 0}, "Corrupt FVG!"},
        {"65535 entities, none present", {1, 0, 0, 0, 0xFF, 0xFF}, "Truncated FVG"},
        {"65535 metadata entries", {1, 0, 0, 1, 0xFF, 0xFF, 0, 0}, "Truncated FVG"},
        {"65535 frames", {1, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0}, "Truncated FVG"},
        {"path with 65535 coordinates", {1, 0, 0, 0, 1, 0, 1, 1, 0, 4, 1, 1, 0, 1, 0xFF, 0xFF, 0, 0}, "Truncated FVG"},
        {"triangles with 65535 indices", {1, 0, 0, 0, 1, 0, 1, 1, 0, 8, 0, 0xFF, 0xFF, 0, 0}, "Truncated FVG"},
        {"gradient with 255 stops", {1, 0, 0, 0, 1, 0, 1, 1, 0, 3, 1, 1, 1, 0, 0, 0, 0, 2, 255, 0}, "Truncated FVG"},
        {"text with 255 spans",
         {1, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255},
         "Truncated FVG"},
        {"images nested too deeply", deep, "FVG picture nested too deeply"},
        {"frames nested too deeply", deepFrames, "FVG picture nested too deeply"},
        {"strokes nested in strokes", deepStroke, "Corrupt FVG!"},
        {"65535 empty commands, far more memory than file", nulls, "FVG picture too large for its file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        ByteArray b = fromBytes(c.bytes);
        // Not the order the format uses, so the check below shows that the caller's order is
        // restored on failure too.
        b.setEndian(ByteArray::Endian::BIG_ENDIAN_ORDER);
        auto keep = richPicture();
        EXPECT_FALSE(ImageDataFVG::readTo(b, *keep));
        EXPECT_TRUE(keep->equals(*richPicture())) << "unchanged";
        // Checked before the second read, so exactly one message must come from readTo alone.
        EXPECT_EQ(log.count(2, c.logged), 1);
        EXPECT_EQ(b.endian(), ByteArray::Endian::BIG_ENDIAN_ORDER);
        b.setPosition(0);
        auto img = ImageDataFVG::read(b);
        // Unlike readTo, read still returns a picture on failure, only without entities.
        EXPECT_FALSE(img->Entities);
    }
    // every cut of a good file fails cleanly
    for (size_t n = 0; n + 1 < good.length(); ++n) {
        ByteArray cut(good.data(), n);
        LogCapture log;
        auto img = ImageData::create();
        ASSERT_FALSE(ImageDataFVG::readTo(cut, *img)) << "cut at " << n;
        EXPECT_EQ(log.count(2, "Truncated FVG"), 1);
    }
}

// Past the floor, a file is read only while its picture stays within MEMORY_PER_BYTE bytes of
// memory a byte: a drawing of long paths (about 2 bytes a byte) is read whole, a file of solid
// fills of the same size (9 bytes each in the file, a whole command record in memory) is
// refused before it is built.
TEST(FvgFile, MemoryStaysWithinAMultipleOfTheFile) {
    // Builds a file of the given number of drawings. The callback appends everything after the
    // entity kind, including the 16-bit command count.
    auto file = [](int drawings, const std::function<void(std::vector<uint8_t>&)>& drawing) {
        std::vector<uint8_t> b = {1, 0, 0, 0, uint8_t(drawings), uint8_t(drawings >> 8)};
        for (int d = 0; d < drawings; ++d) {
            b.push_back(ImageDataFVG::ET_GRAPHICS_DATA);
            drawing(b);
        }
        b.insert(b.end(), {0, 0}); // no frames
        return b;
    };
    // Paths of 60000 coordinates each.
    auto paths = file(10, [](std::vector<uint8_t>& b) {
        // 0x60, 0xEA is 60000 with the low byte first, and each coordinate is 1.0. There is a
        // single path code for all of them: the reader doesn't match the number of coordinates to
        // the codes. Ten drawings make a file of about 2.4 MB.
        b.insert(b.end(), {1, 0, ImageDataFVG::IGD_PATH, 1, 1, 0, PathCode::MOVE_TO, 0x60, 0xEA});
        for (int i = 0; i < 60000; ++i) b.insert(b.end(), {0, 0, 0x80, 0x3F});
    });
    // Solid fills: 9 bytes in the file, a 360-byte command in memory (40 bytes a byte).
    auto fills = file(4, [](std::vector<uint8_t>& b) {
        // 65535 commands is the most a 16-bit count allows, hence four drawings: about 2.36 MB of
        // file against some 94 MB of commands in memory.
        b.insert(b.end(), {0xFF, 0xFF});
        for (int i = 0; i < 65535; ++i)
            b.insert(b.end(), {ImageDataFVG::IGD_SOLID_FILL, 0, 0, 0xFF, 0, 0, 0, 0x80, 0x3F});
    });
    // If the allowance for either file fell below the floor, the floor would decide and the limit
    // per byte would go untested.
    ASSERT_GT(paths.size() * ImageDataFVG::MEMORY_PER_BYTE, ImageDataFVG::MEMORY_FLOOR);
    ASSERT_GT(fills.size() * ImageDataFVG::MEMORY_PER_BYTE, ImageDataFVG::MEMORY_FLOOR);
    {
        // The inner block ends this capture before the next one begins, so each count covers one
        // read only.
        LogCapture log;
        ByteArray in = fromBytes(paths);
        auto img = ImageData::create();
        ASSERT_TRUE(ImageDataFVG::readTo(in, *img));
        ASSERT_EQ(img->Entities->size(), 10u);
        const auto& path = std::get<GraphicsCommandList>(img->Entities->back()).at(0);
        EXPECT_EQ(path.Data.size(), 60000u);
        EXPECT_EQ(path.Data.back(), 1.0);
        EXPECT_EQ(log.errors(), 0);
    }
    LogCapture log;
    ByteArray in = fromBytes(fills);
    auto img = ImageData::create();
    EXPECT_FALSE(ImageDataFVG::readTo(in, *img));
    EXPECT_EQ(log.count(2, "FVG picture too large for its file"), 1);
    EXPECT_FALSE(img->Entities);
}

TEST(FvlLibrary, MalformedLibrariesGiveNothing) {
    std::map<std::string, std::shared_ptr<ImageData>> lib = {{"a", richPicture()}, {"b", richPicture()}};
    ByteArray good = ImageDataFVG::writeLibrary(lib);
    // Steps of 7 bytes spread the cuts over both pictures. At least one error is expected, not
    // exactly one.
    for (size_t n = 0; n + 1 < good.length(); n += 7) {
        ByteArray cut(good.data(), n);
        LogCapture log;
        EXPECT_TRUE(ImageDataFVG::readLibrary(cut).empty()) << n;
        EXPECT_GE(log.errors(), 1);
    }
    // A picture count of -1 as a signed 16-bit number, with nothing after it.
    ByteArray negative = fromBytes({0xFF, 0xFF});
    EXPECT_TRUE(ImageDataFVG::readLibrary(negative).empty());
    // a picture of a bad version cannot be skipped: the library is refused
    ByteArray bad = good;
    // Byte 5 is the version of the picture "a", after the count (2), the name length (2) and the
    // name (1).
    bad[5] = 0;
    LogCapture log;
    bad.setPosition(0);
    EXPECT_TRUE(ImageDataFVG::readLibrary(bad).empty());
    EXPECT_EQ(log.count(2, "Bad FVG in FVL library: a"), 1);
}

TEST(ImageDataEdit, AddDrawCommandsAppendsToTheLastListOnly) {
    auto img = ImageData::create();
    GraphicsCommandList first = {GraphicsCommand::solidFill(1)};
    img->addDrawCommands(first);
    img->addDrawCommands({GraphicsCommand::endFill()});
    ASSERT_EQ(img->Entities->size(), 1u);
    EXPECT_EQ(std::get<GraphicsCommandList>(img->Entities->at(0)).size(), 2u);
    EXPECT_EQ(first.size(), 1u) << "the caller's list is copied";
    img->addTextData(TextData("t"));
    img->addDrawCommands(first);
    // The text closes the run of commands, so the next commands open a new list after it instead
    // of joining the first.
    ASSERT_EQ(img->Entities->size(), 3u);
    EXPECT_EQ(std::get<GraphicsCommandList>(img->Entities->at(2)), first);
    auto f = ImageData::create("f");
    img->addFrame(ImageData::create("b"));
    img->addFrameAt(f, 0);
    // An index past the end appends. The frames go from b to f, b and then to f, b, z.
    img->addFrameAt(ImageData::create("z"), 99);
    EXPECT_EQ((*img->Frames)[0]->Name, "f");
    EXPECT_EQ((*img->Frames)[2]->Name, "z");
}

TEST(ImageDataEdit, TransformMapsPathsTextsAndNestedImagesButNotFrames) {
    auto img = ImageData::create();
    img->addDrawCommands({GraphicsCommand::path({PathCode::MOVE_TO, PathCode::WIDE_LINE_TO, PathCode::CLOSE_PATH,
                                                 PathCode::CUBIC_CURVE_TO},
                                                {1, 2, 3, 4, 5, 6, 1, 1, 2, 2, 3, 3}),
                          triangles()});
    TextData t("t");
    t.X = 1, t.Y = 1;
    TextData t2 = t;
    t2.Transform = Matrix::scaling(2, 2);
    img->addTextData(t);
    img->addTextData(t2);
    auto child = ImageData::create();
    child->addDrawCommands({GraphicsCommand::path({PathCode::LINE_TO}, {1, 0})});
    img->addChild(child);
    auto frame = ImageData::create();
    frame->addDrawCommands({GraphicsCommand::path({PathCode::LINE_TO}, {1, 0})});
    img->addFrame(frame);

    // A point (x, y) goes to (10 - y, x + 20), so (1, 2) becomes (8, 21).
    Matrix m{0, 1, -1, 0, 10, 20}; // a quarter turn, then moved
    img->transform(m);
    const auto& list = std::get<GraphicsCommandList>(img->Entities->at(0));
    // The closing code has no coordinates, so the cubic's six numbers must be taken from directly
    // after the wide line's four. Both points of the wide line are mapped.
    EXPECT_EQ(list[0].Data, (std::vector<double>{8, 21, 6, 23, 4, 25, 9, 21, 8, 22, 7, 23}));
    EXPECT_EQ(*list[1].Vertices, (std::vector<double>{10, 20, 10, 30, 0, 20}));
    const auto& mt = std::get<TextData>(img->Entities->at(1));
    EXPECT_EQ(mt.X, 9);
    EXPECT_EQ(mt.Y, 21);
    // A text without a matrix only has its position moved; none is created for it.
    EXPECT_FALSE(mt.Transform);
    const auto& mt2 = std::get<TextData>(img->Entities->at(2));
    // A text that has a matrix gets m applied after its own: scaled by 2 first, then turned and
    // moved.
    EXPECT_EQ(*mt2.Transform, Matrix::scaling(2, 2).then(m));
    // Read through the pointer the test kept: addChild shares the child, and transform changes it
    // in place.
    EXPECT_EQ(std::get<GraphicsCommandList>(child->Entities->at(0))[0].Data, (std::vector<double>{10, 21}));
    EXPECT_EQ(std::get<GraphicsCommandList>(frame->Entities->at(0))[0].Data, (std::vector<double>{1, 0}));
}

// Files written earlier stay readable: the stored picture and library read back equal to
// what they were made from, and writing them again gives the same bytes.
TEST(FvgFile, StoredFilesStillRead) {
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void. A
    // file that can't be read becomes an empty stream, and the comparisons after it fail.
    auto stored = [](const std::string& name) {
        auto bytes = platform::Files::readBytes(std::string(KIWABI_FIXTURES) + "/fvg/" + name);
        EXPECT_TRUE(bytes) << name;
        return ByteArray(bytes.valueOr({}));
    };
    std::map<std::string, std::shared_ptr<ImageData>> lib = {{"rich", richPicture()}, {"plain", ImageData::create()}};
    ByteArray rich = stored("rich.fvg");
    auto img = ImageDataFVG::read(rich);
    EXPECT_TRUE(img->equals(*richPicture()));
    // Equal bytes ask more than an equal picture: any change to what the writer produces shows
    // here, even when the reader still accepts both forms.
    EXPECT_EQ(bytesOf(img->write()), bytesOf(rich));
    ByteArray fvl = stored("library.fvl");
    auto back = ImageDataFVG::readLibrary(fvl);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back["rich"]->equals(*lib["rich"]));
    EXPECT_EQ(bytesOf(ImageDataFVG::writeLibrary(back)), bytesOf(fvl));
}
