// SPDX-License-Identifier: GPL-3.0-or-later
// fvg: produce and inspect FVG vector pictures.
//
//   fvg from-svg in.svg out.fvg        convert an SVG file (through the vector layer)
//   fvg dump file.fvg|file.fvl         print the structure of a picture or library
//   fvg render file.fvg out.png [scale]
//   fvg compare in.svg out.png [scale] the SVG drawn directly beside its FVG conversion
//                                      read back from the file's bytes
// Every failure is a message on stderr and exit code 1 (2 for a wrong command line).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/Files.h"
#include "platform/codec/Png.h"
#include "platform/vector/Draw.h"
#include "platform/vector/SvgPicture.h"
#include "zuvo/graphic/ImageDataFVG.h"
#include "zuvo/graphic/ImageDataSvg.h"
#include "zuvo/graphic/SpriteBitmapData.h"

using namespace zuvo;

namespace {
// Returns the exit code for a wrong command line, so run can print the text and end in one return
// statement.
int usage() {
    std::fprintf(stderr,
                 "usage: fvg from-svg in.svg out.fvg | dump file.fvg|file.fvl | render file.fvg out.png [scale] | "
                 "compare in.svg out.png [scale]\n");
    return 2;
}

// The names are looked up by the numeric value of the kind, so their order must follow the enum. A
// kind added or moved there needs its name at the same position here.
const char* kindName(GraphicsCommand::Kind k) {
    static const char* names[] = {"null",        "bitmap fill", "end fill", "gradient fill", "path",
                                  "shader fill", "solid fill",  "stroke",   "triangle path"};
    return names[int(k)];
}

// Pads with zeros to six digits, so 0xFF prints as 0000FF. A value above 24 bits prints up to
// eight digits, which the buffer still holds.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%06X", v);
    return b;
}

// Prints one line per command: the padding, the kind's name, then the details its case adds. A
// kind without a case prints its name alone, so the line end after the switch serves them all.
void dumpCommand(const GraphicsCommand& c, const std::string& pad) {
    std::printf("%s%s", pad.c_str(), kindName(c.kind));
    switch (c.kind) {
    case GraphicsCommand::Kind::SolidFill:
        std::printf(" #%s alpha %g", hex(c.Color).c_str(), c.Alpha);
        break;
    case GraphicsCommand::Kind::GradientFill:
        std::printf(" type %d, %zu stops", c.GradientType, c.Colors.size());
        break;
    case GraphicsCommand::Kind::Path:
        std::printf(" winding %d, %zu commands, %zu coordinates", c.Winding, c.Commands.size(), c.Data.size());
        break;
    case GraphicsCommand::Kind::Stroke:
        std::printf(" thickness %g", c.Thickness);
        // The fill of a stroke is itself a command. Its kind alone is named here, so its colour or
        // gradient stops do not show in the dump.
        if (c.StrokeFill) std::printf(", %s", kindName(c.StrokeFill->kind));
        break;
    case GraphicsCommand::Kind::TrianglePath:
        std::printf(" %zu vertex coordinates", c.Vertices ? c.Vertices->size() : 0);
        break;
    default:
        break;
    }
    std::printf("\n");
}

// Works through metadata, entities and frames in that order, each part being optional. It calls
// itself for nested images, indented by two more spaces, and for frames, indented by four because
// they stand under their own count line. A missing name prints as an empty pair of quotes.
void dump(const ImageData& img, const std::string& pad) {
    std::printf("%simage \"%s\"\n", pad.c_str(), img.Name.value_or("").c_str());
    if (img.Metadata)
        for (const auto& [k, v] : *img.Metadata) {
            // A metadata value that can be taken as a vector is printed in that form, and any
            // other value through its own toString.
            auto vec = ImageData::vectorOf(v);
            std::printf("%s  metadata %s = %s\n", pad.c_str(), k.toString().c_str(),
                        vec ? vec->toString().c_str() : v.toString().c_str());
        }
    if (img.Entities)
        for (const auto& e : *img.Entities) {
            // An entity is one of several alternative types, and each get_if gives null unless the
            // entity holds that type. A child image whose pointer is null matches no branch and
            // prints nothing.
            if (auto* list = std::get_if<GraphicsCommandList>(&e)) {
                std::printf("%s  drawing, %zu commands\n", pad.c_str(), list->size());
                for (const auto& c : *list) dumpCommand(c, pad + "    ");
            } else if (auto* t = std::get_if<TextData>(&e)) {
                std::printf("%s  text \"%s\" at %g, %g\n", pad.c_str(), t->Text.c_str(), t->X, t->Y);
            } else if (auto* child = std::get_if<std::shared_ptr<ImageData>>(&e); child && *child) {
                dump(**child, pad + "  ");
            }
        }
    if (img.Frames) {
        std::printf("%s  %zu frames\n", pad.c_str(), img.Frames->size());
        for (const auto& f : *img.Frames) dump(*f, pad + "    ");
    }
}

// The error is printed here, so a caller that gets nullopt has only to return 1.
std::optional<platform::Bytes> readBytes(const char* path) {
    auto r = platform::Files::readBytes(path);
    if (!r) {
        std::fprintf(stderr, "fvg: %s\n", r.error().c_str());
        return std::nullopt;
    }
    // The result is local to this function, so its contents can be moved out rather than copied.
    return std::move(*r);
}

// Returns the general failure code, which lets a caller report and leave with one return
// statement.
int fail(const char* what, const char* path) {
    std::fprintf(stderr, "fvg: %s: %s\n", path, what);
    return 1;
}

std::optional<std::string> readText(const char* path) {
    auto r = platform::Files::readText(path);
    if (!r) {
        std::fprintf(stderr, "fvg: %s\n", r.error().c_str());
        return std::nullopt;
    }
    return *r;
}

// Encodes completely before the file is touched, so a picture that cannot be encoded leaves an
// existing file at path as it was. Both kinds of failure are reported here, and the caller turns
// false into exit code 1.
bool writePng(const platform::Bitmap& b, const char* path) {
    auto png = platform::codec::Png::encode(b);
    if (!png) {
        std::fprintf(stderr, "fvg: cannot encode %s: %s\n", path, png.error().c_str());
        return false;
    }
    if (auto st = platform::Files::writeBytes(path, *png); !st) {
        std::fprintf(stderr, "fvg: %s\n", st.error().c_str());
        return false;
    }
    return true;
}
} // namespace

// The side in pixels of a picture side drawn at scale, when a bitmap can have it.
std::optional<int> side(double units, double scale) {
    // Rounded up, so a part-covered last pixel is kept: 10.2 units at scale 2 make 20.4, which
    // becomes 21 pixels.
    const double px = std::ceil(units * scale);
    // Written as a negated range test so that NaN is refused too. It has to come before the
    // conversion, because turning a double outside the range of int into an int is undefined.
    if (!(px >= 1 && px <= platform::Bitmap::MAX_SIDE)) return std::nullopt;
    return int(px);
}

// Each command tests its own argument count along with its name, so a known command with the wrong
// count falls through to the usage text at the end. The first check guarantees that argv[1] and
// argv[2] exist.
int run(int argc, char** argv) {
    if (argc < 3) return usage();
    std::string cmd = argv[1];
    if (cmd == "from-svg" && argc == 4) {
        auto svg = readText(argv[2]);
        if (!svg) return 1;
        ImageDataSvg::Report report;
        auto img = ImageDataSvg::fromSvg(*svg, &report);
        if (!img) return fail("not an SVG picture that can be converted", argv[2]);
        ByteArray out = img->write();
        if (auto st = platform::Files::writeBytes(argv[3], out.bytes()); !st) return fail(st.error().c_str(), argv[3]);
        std::printf("%s: %d shapes kept, %d elements left out, %zu bytes\n", argv[3], report.paths, report.skipped,
                    out.length());
        return 0;
    }
    if (cmd == "dump" && argc == 3) {
        auto bytes = readBytes(argv[2]);
        if (!bytes) return 1;
        ByteArray in(*bytes);
        std::string path = argv[2];
        // The comparison is case-sensitive and wants at least one character before the extension.
        // Any other name is read as a single picture.
        if (path.size() > 4 && path.substr(path.size() - 4) == ".fvl") {
            auto lib = ImageDataFVG::readLibrary(in);
            // An unreadable library reads as none: one that says it holds pictures is an error.
            const bool saysEmpty = bytes->size() >= 2 && (*bytes)[0] == 0 && (*bytes)[1] == 0;
            // A file starting with two zero bytes passes as a library of 0 pictures. One starting
            // 0, 1 that yields no pictures is refused, as is a file shorter than two bytes.
            if (lib.empty() && !saysEmpty) return fail("not a readable FVL library", argv[2]);
            std::printf("library, %zu pictures\n", lib.size());
            for (const auto& [name, img] : lib) {
                std::printf("\"%s\":\n", name.c_str());
                dump(*img, "  ");
            }
            return 0;
        }
        auto img = ImageData::create();
        if (!ImageDataFVG::readTo(in, *img)) return fail("not a readable FVG picture", argv[2]);
        dump(*img, "");
        return 0;
    }
    double scale = argc >= 5 ? std::atof(argv[4]) : 1;
    // atof gives 0 for text that is not a number, so "abc" ends up as scale 1, as do zero,
    // negative and NaN values.
    if (!(scale > 0)) scale = 1;
    if (cmd == "render" && argc >= 4) {
        auto bytes = readBytes(argv[2]);
        if (!bytes) return 1;
        ByteArray in(*bytes);
        auto img = ImageData::create();
        if (!ImageDataFVG::readTo(in, *img)) return fail("not a readable FVG picture", argv[2]);
        return writePng(*img->toSpriteBitmapData(false, scale)->Bitmap, argv[3]) ? 0 : 1;
    }
    if (cmd == "compare" && argc >= 4) {
        auto svg = readText(argv[2]);
        if (!svg) return 1;
        // The same text is parsed twice: the document supplies the box and the direct drawing,
        // while the conversion supplies the FVG side.
        auto doc = platform::vector::SvgDocument::fromBytes(*svg);
        auto img = ImageDataSvg::fromSvg(*svg);
        if (!doc) return fail(doc.error().c_str(), argv[2]);
        if (!img) return fail("not an SVG picture that can be converted", argv[2]);
        ByteArray bytes = img->write();
        // Rewound so that reading starts at the first byte of what was just written.
        bytes.setPosition(0);
        auto back = ImageDataFVG::read(bytes);
        const auto& box = (*doc)->box();
        const auto w = side(box.width, scale), h = side(box.height, scale);
        // The sides are dereferenced only after both are known to exist. The total width is worked
        // out in 64 bits, so doubling a large side cannot overflow before it is checked.
        if (!w || !h || !platform::Bitmap::sizeAllowed(2 * std::int64_t(*w) + 8, *h)) {
            std::fprintf(stderr, "fvg: %s: a picture of %g x %g at scale %g is too large to draw\n", argv[2], box.width,
                         box.height, scale);
            return 1;
        }
        // Two pictures with an 8-pixel gap between them: a side of 100 pixels gives a sheet 208
        // wide.
        platform::Bitmap out(2 * *w + 8, *h, true, 0xFFFFFFFF);
        // The corner of the box goes to the origin before scaling. With a box starting at x = 10
        // and scale 2, that corner lands on 0; scaling first would leave it at 10.
        platform::Matrix m =
            platform::Matrix::translation(-box.x, -box.y).then(platform::Matrix::scaling(scale, scale));
        platform::vector::draw(*platform::vector::SvgPicture::create(*doc), out, m);
        // The shift past the first picture and the gap follows the scaling, so it counts in output
        // pixels and is not multiplied by scale.
        platform::vector::draw(*back->toSprite(), out, m.then(platform::Matrix::translation(*w + 8, 0)));
        return writePng(out, argv[3]) ? 0 : 1;
    }
    return usage();
}

// Turns exceptions that escape run into a message and exit code 1, the same result as an ordinary
// failure.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fvg: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "fvg: unexpected error\n");
    }
    return 1;
}
