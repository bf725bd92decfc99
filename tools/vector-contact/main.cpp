// vector-contact in.svg out.png [scale]
// Draws an SVG sheet's named parts side by side on a PNG contact sheet, each with its
// registration point marked (a red cross), its text fields outlined and filled (with
// their default text, or their name when they have none) and its name written below.
// A document without named parts is drawn whole.
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/vector/Draw.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgPicture.h"
#include "platform/vector/SvgSheet.h"
#include "zuvo/ZuvoUtil.h"

using namespace platform;
using namespace platform::vector;

namespace {
constexpr int PAD = 16, LABEL = 22, MAX_ROW = 2400;

void checker(Bitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) b.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xFFE8E8E8 : 0xFFFFFFFF);
}

std::shared_ptr<Shape> cross(double x, double y, double size) {
    auto s = Shape::create();
    s->graphics().lineStyle(0, 0xFF0000);
    s->graphics().moveTo(x - size, y);
    s->graphics().lineTo(x + size, y);
    s->graphics().moveTo(x, y - size);
    s->graphics().lineTo(x, y + size);
    return s;
}

std::shared_ptr<TextField> label(const std::string& text) {
    auto t = TextField::create();
    t->setDefaultTextFormat(TextFormat("DejaVu Sans", 12, 0x202020));
    t->setAutoSize(AutoSize::Left);
    t->setText(text);
    return t;
}

int writePng(const Bitmap& b, const std::string& path) {
    Bitmap copy = b;
    cairo_surface_t* s = copy.cairoSurface();
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "vector-contact: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(st));
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vector-contact in.svg out.png [scale]\n");
        return 2;
    }
    double scale = argc == 4 ? std::atof(argv[3]) : 1.0;
    if (!(scale > 0) || scale > 64) {
        std::fprintf(stderr, "vector-contact: scale must be a number above 0 (and at most 64)\n");
        return 2;
    }
    auto sheet = SvgSheet::fromFile(argv[1]);
    if (!sheet) {
        std::fprintf(stderr, "vector-contact: %s\n", sheet.error().c_str());
        return 1;
    }
    const auto& parts = sheet.value()->parts();
    if (parts.empty()) {
        Rect box = sheet.value()->document()->box();
        int w = int(std::ceil(box.width * scale)), h = int(std::ceil(box.height * scale));
        if (!Bitmap::sizeAllowed(w, h)) {
            std::fprintf(stderr, "vector-contact: the picture is too large at this scale (%d x %d)\n", w, h);
            return 1;
        }
        Bitmap out(w, h);
        checker(out);
        auto pic = SvgPicture::create(sheet.value()->document(), {}, box.x, box.y);
        draw(*pic, out, Matrix::scaling(scale, scale));
        std::printf("%s: whole document %g x %g\n", argv[1], box.width, box.height);
        return writePng(out, argv[2]);
    }

    // one cell per part, laid out in rows
    struct Cell {
        std::shared_ptr<Group> part;
        Rect bounds;
        double x, y;
        std::string name;
    };
    std::vector<Cell> cells;
    double cx = PAD, cy = PAD, rowH = 0, totalW = 0;
    for (auto& p : parts) {
        auto g = sheet.value()->makePart(p.name);
        for (auto& f : p.fields) {
            auto tf = g->childAs<TextField>(f.name);
            if (!tf) continue;
            zuvo::ZuvoUtil::setText(*tf, f.text.empty() ? f.name : f.text);
            auto box = Shape::create();
            box->graphics().lineStyle(0, 0x0080FF);
            box->graphics().drawRect(f.box.x, f.box.y, f.box.width, f.box.height);
            g->addChild(box);
        }
        Rect b = g->getBounds().united(Rect{-1, -1, 2, 2}); // the origin is always shown
        double w = std::max(b.width * scale, 60.0), h = b.height * scale + LABEL;
        if (cx > PAD && cx + w > MAX_ROW) {
            cx = PAD;
            cy += rowH + PAD;
            rowH = 0;
        }
        cells.push_back({g, b, cx, cy, p.name});
        std::printf("%s: origin %g %g, bounds %g %g %g x %g, %zu text field(s)\n", p.name.c_str(), p.originX,
                    p.originY, b.x, b.y, b.width, b.height, p.fields.size());
        cx += w + PAD;
        rowH = std::max(rowH, h);
        totalW = std::max(totalW, cx);
    }
    int w = int(std::ceil(totalW)), h = int(std::ceil(cy + rowH + PAD));
    if (!Bitmap::sizeAllowed(w, h)) {
        std::fprintf(stderr, "vector-contact: the contact sheet is too large at this scale (%d x %d)\n", w, h);
        return 1;
    }
    Bitmap out(w, h);
    checker(out);
    for (auto& c : cells) {
        Matrix m = Matrix::translation(-c.bounds.x, -c.bounds.y).then(Matrix::scaling(scale, scale))
                       .then(Matrix::translation(c.x, c.y));
        draw(*c.part, out, m);
        double ox = c.x - c.bounds.x * scale, oy = c.y - c.bounds.y * scale;
        draw(*cross(ox, oy, 6), out);
        draw(*label(c.name), out, Matrix::translation(c.x, c.y + c.bounds.height * scale + 2));
    }
    return writePng(out, argv[2]);
}
