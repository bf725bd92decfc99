// SPDX-License-Identifier: GPL-3.0-or-later
// vector-contact in.svg out.png [scale]
// Draws an SVG sheet's named parts side by side on a PNG contact sheet, each with its
// registration point marked (a red cross), its text fields outlined and filled (with
// their default text, or their name when they have none) and its name written below.
// A document without named parts is drawn whole.
//
// vector-contact --demo out.png picture.svg sheet.svg part
// Draws one of everything the vector display does: shapes, gradients, strokes, text in
// every alignment, a mask, a colour transform, low quality, an SVG picture and a sheet
// part whose text field was given a text too long for it (shrunk to fit).
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/vector/BitmapNode.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgPicture.h"
#include "platform/vector/SvgSheet.h"
#include "zuvo/ZuvoUtil.h"

using namespace platform;
using namespace platform::vector;

namespace {
// PAD is the gap around and between cells and LABEL the strip kept under a picture for its name,
// both in output pixels. MAX_ROW is where main() wraps to a new row; it is not a hard limit, since
// a single cell wider than it still gets a row to itself.
constexpr int PAD = 16, LABEL = 22, MAX_ROW = 2400;

// Integer division groups pixels into 8 by 8 squares, and the parity of the two square indices
// picks the shade: pixel (8, 0) gives 1 and is grey, (8, 8) gives 2 and is white. Both shades are
// opaque, so see-through parts of a drawing show up against the pattern.
void checker(Bitmap& b) {
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) b.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xFFE8E8E8 : 0xFFFFFFFF);
}

// The size is half an arm, so 6 gives a cross 12 across. Coordinates are those of the output
// bitmap, because main() draws it without a matrix; the mark therefore keeps its size at any
// scale.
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

// Returns the process exit code, which main() and demo() pass straight on.
int writePng(const Bitmap& b, const std::string& path) {
    Bitmap copy = b;
    cairo_surface_t* s = copy.cairoSurface();
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    // Released before the status is looked at, so the failure path does not leak the surface. The
    // status is a plain value and stays usable afterwards.
    cairo_surface_destroy(s);
    if (st != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "vector-contact: cannot write %s: %s\n", path.c_str(), cairo_status_to_string(st));
        return 1;
    }
    return 0;
}
} // namespace

// One labelled cell of the demo sheet.
void cell(Bitmap& out, int col, int row, const std::string& title, const std::shared_ptr<Node>& node) {
    // The bitmap in demo() is sized with the same 220 and 190 written out, so change them
    // together. Column 3 starts at 16 + 3 * 236 = 724 and ends at 944, which leaves one PAD to the
    // 960 edge.
    constexpr int W = 220, H = 190;
    double x = PAD + col * (W + PAD), y = PAD + row * (H + PAD);
    auto frame = Shape::create();
    frame->graphics().beginFill(0xFFFFFF, 0.6);
    frame->graphics().lineStyle(1, 0xB0B0B0);
    frame->graphics().drawRect(x, y, W, H);
    draw(*frame, out);
    // The node keeps its own coordinates and is moved 10 in from the cell corner. The clip stops
    // it above the label strip, so an oversized picture cannot cover its title or a neighbour. The
    // options hold a pointer to the local clip, which has to live until draw() returns.
    DrawOptions o;
    o.transform = Matrix::translation(x + 10, y + 10);
    Rect clip{x, y, double(W), double(H - LABEL)};
    o.clip = &clip;
    draw(*node, out, o);
    draw(*label(title), out, Matrix::translation(x + 4, y + H - LABEL + 2));
}

std::shared_ptr<TextField> aligned(TextAlign a, const std::string& text, bool wrap) {
    auto t = TextField::create();
    t->setDefaultTextFormat(TextFormat("Arial", 15, 0x1A3050, false, false, a));
    t->setWidth(196);
    // One flag picks both the height and the line mode: 70 for a wrapped paragraph, 24 for a
    // single line. The width of 196 plus the inset of 10 stays inside a 220 cell, and the border
    // makes the alignment visible.
    t->setHeight(wrap ? 70 : 24);
    t->setWordWrap(wrap);
    t->setMultiline(wrap);
    t->setBorder(true, 0xC0C0C0);
    t->setText(text);
    return t;
}

// Fills a grid of four columns by three rows, one cell() call per feature, and writes the PNG as
// the last step. A sheet that fails to load or an unknown part name returns 1 before that, so no
// picture is written then.
int demo(const std::string& outPath, const std::string& picture, const std::string& sheetPath, const std::string& partName) {
    Bitmap out(4 * 220 + 5 * PAD, 3 * 190 + 4 * PAD);
    checker(out);

    // shapes: rectangle, rounded rectangle, ellipse, curves, even-odd hole
    auto shapes = Group::create();
    auto s1 = Shape::create();
    s1->graphics().beginFill(0xE84C3D);
    s1->graphics().drawRect(0, 0, 60, 60);
    s1->graphics().drawRect(15, 15, 30, 30); // even-odd: a hole
    s1->graphics().beginFill(0x2E86DE, 0.8, Winding::NonZero);
    s1->graphics().drawRoundRect(75, 0, 110, 60, 24);
    s1->graphics().beginFill(0x27AE60);
    s1->graphics().drawEllipse(0, 75, 90, 60);
    s1->graphics().beginFill(0xF1C40F);
    // The outline starts at (105, 135), runs over to (175, 135), and the cubic curve ends on the
    // start point again, so the filled figure is closed.
    s1->graphics().moveTo(105, 135);
    s1->graphics().curveTo(140, 60, 175, 135);
    s1->graphics().cubicCurveTo(150, 110, 130, 160, 105, 135);
    shapes->addChild(s1);
    cell(out, 0, 0, "shapes, fill rules, curves", shapes);

    // gradients
    auto grad = Shape::create();
    grad->graphics().beginLinearGradientFill({{0, 0xFF0000}, {0.5, 0xFFFF00}, {1, 0x0000FF}}, 0, 0, 200, 0);
    grad->graphics().drawRect(0, 0, 200, 60);
    // The outer stop has an alpha of 0.2, so the rim of the circle lets the background through.
    grad->graphics().beginRadialGradientFill({{0, 0xFFFFFF}, {1, 0x8E44AD, 0.2}}, 100, 115, 50, 80, 100);
    grad->graphics().drawCircle(100, 115, 50);
    cell(out, 1, 0, "linear and radial gradients", grad);

    // strokes: caps, joints, widths, hairline
    auto strokes = Shape::create();
    CapsStyle caps[] = {CapsStyle::None, CapsStyle::Round, CapsStyle::Square};
    JointStyle joints[] = {JointStyle::Miter, JointStyle::Round, JointStyle::Bevel};
    // Cap and joint styles are paired by index, one bent line each, 65 apart. For i = 1 the line
    // runs (75, 150), (100, 70), (125, 150), with its joint at the top and its caps at the bottom.
    for (int i = 0; i < 3; ++i) {
        strokes->graphics().lineStyle(12, 0x34495E, 1, caps[i], joints[i], 4);
        strokes->graphics().moveTo(10 + i * 65, 150);
        strokes->graphics().lineTo(35 + i * 65, 70);
        strokes->graphics().lineTo(60 + i * 65, 150);
    }
    strokes->graphics().lineStyle(0, 0xC0392B);
    strokes->graphics().moveTo(0, 20);
    strokes->graphics().lineTo(200, 20);
    strokes->graphics().lineStyle(4, 0x16A085, 0.7);
    strokes->graphics().drawRoundRect(0, 30, 200, 25, 10);
    cell(out, 2, 0, "strokes: caps, joints, hairline", strokes);

    // text in every alignment
    auto texts = Group::create();
    TextAlign aligns[] = {TextAlign::Left, TextAlign::Center, TextAlign::Right};
    const char* names[] = {"left", "center", "right"};
    for (int i = 0; i < 3; ++i) {
        auto t = aligned(aligns[i], std::string("Aligned ") + names[i], false);
        // Boxes 24 high at steps of 28 end at 80. The justified one starts at 86 and ends at 156,
        // just inside the 158 that cell() leaves visible below its inset.
        t->setY(i * 28);
        texts->addChild(t);
    }
    auto j = aligned(TextAlign::Justify, "Justified text fills every line but the last one edge to edge.", true);
    j->setY(86);
    texts->addChild(j);
    cell(out, 3, 0, "text: left, center, right, justify", texts);

    // a mask: a gradient seen through a star
    auto masked = Group::create();
    auto bg = Shape::create();
    bg->graphics().beginLinearGradientFill({{0, 0x1ABC9C}, {1, 0x9B59B6}}, 0, 0, 200, 150);
    bg->graphics().drawRect(0, 0, 200, 150);
    auto star = Shape::create();
    star->graphics().beginFill(0);
    for (int k = 0; k < 10; ++k) {
        // Ten points 36 degrees apart alternate between radius 72 and 30 around (100, 78).
        // Starting at -90 degrees with y pointing down puts k = 0 at the top, (100, 6), and k = 5,
        // an inner point, at (100, 108).
        double r = k % 2 ? 30 : 72, a = -M_PI / 2 + k * M_PI / 5;
        double px = 100 + r * std::cos(a), py = 78 + r * std::sin(a);
        if (k == 0) star->graphics().moveTo(px, py);
        else star->graphics().lineTo(px, py);
    }
    // Star and gradient are children of the same group, so their coordinates line up without any
    // conversion.
    bg->setMask(star);
    masked->addChild(bg);
    masked->addChild(star);
    cell(out, 0, 1, "mask (a star clips a gradient)", masked);

    // colour transforms: tinted, alpha, inverted
    auto tinted = Group::create();
    for (int i = 0; i < 3; ++i) {
        auto sq = Shape::create();
        sq->graphics().beginLinearGradientFill({{0, 0xFF8800}, {1, 0x0088FF}}, 0, 0, 55, 0);
        sq->graphics().drawRect(0, 0, 55, 140);
        sq->setX(i * 68);
        ColorTransform ct;
        if (i == 1) ct = ColorTransform::tintTo(0x44AA22);
        if (i == 2) {
            // Each channel becomes 255 minus itself: 0xFF8800 turns into 0x0077FF. The first
            // square keeps the default transform.
            ct.redMultiplier = ct.greenMultiplier = ct.blueMultiplier = -1;
            ct.redOffset = ct.greenOffset = ct.blueOffset = 255;
            ct.alphaMultiplier = 0.5;
        }
        sq->setColorTransform(ct);
        tinted->addChild(sq);
    }
    cell(out, 1, 1, "colour: as is, tinted, inverted 50%", tinted);

    // rotation, scale and low quality
    auto turned = Group::create();
    for (int i = 0; i < 2; ++i) {
        auto g = Group::create();
        auto e = Shape::create();
        e->graphics().beginFill(0xD35400);
        // Drawn around (0, 0) so that the group's rotation and scale turn it about its own centre;
        // setX and setY then place that centre.
        e->graphics().drawEllipse(-40, -20, 80, 40);
        e->graphics().endFill();
        e->graphics().lineStyle(2, 0x2C3E50);
        e->graphics().drawRect(-40, -20, 80, 40);
        g->addChild(e);
        g->setRotation(30);
        g->setScaleX(1.1);
        g->setX(50 + i * 100);
        g->setY(75);
        turned->addChild(g);
    }
    Bitmap low(220, 170);
    // the right one drawn at low quality: hard edges
    draw(*turned->getChildAt(1), low, Matrix::translation(0, 0), true, Quality::Low);
    turned->removeChildAt(1);
    turned->addChild(BitmapNode::create(std::make_shared<Bitmap>(low)));
    cell(out, 2, 1, "rotated; right: quality low", turned);

    // an SVG picture, whole, scaled to the cell
    auto pic = SvgPicture::load(picture);
    // A picture without a document does not stop the demo; it is merely left unscaled. Otherwise
    // the longer side becomes 160: a box of 320 x 80 gets k = 0.5 and is shown as 160 x 40.
    if (pic->document()) {
        Rect box = pic->document()->box();
        double k = 160 / std::max(box.width, box.height);
        pic->setScale(k);
        pic->setX(20);
    }
    cell(out, 3, 1, "SVG picture", pic);

    // a sheet part: its text field given a text too long for it, shrunk to fit
    auto sheet = SvgSheet::fromFile(sheetPath);
    if (!sheet) {
        std::fprintf(stderr, "vector-contact: %s\n", sheet.error().c_str());
        return 1;
    }
    const SheetPart* part = sheet.value()->part(partName);
    if (!part) {
        std::fprintf(stderr, "vector-contact: no part %s\n", partName.c_str());
        return 1;
    }
    for (int i = 0; i < 2; ++i) {
        // Each pass makes its own instance, the first with the sheet's text and the second with
        // the long one. Fields that have no matching text child are skipped.
        auto g = sheet.value()->makePart(partName);
        for (auto& f : part->fields)
            if (auto tf = g->childAs<TextField>(f.name))
                zuvo::ZuvoUtil::setText(*tf, i == 0 ? f.text : "Switched on for now");
        Rect b = g->getBounds();
        // The tighter of the two limits wins, and the floor of 1 avoids dividing by zero. Bounds
        // of 390 x 100 at (-20, -10) give min(1.4, 0.5) = 0.5, and the offsets 10 and 5 then bring
        // the top left corner to (0, 0).
        double k = std::min(140 / std::max(b.height, 1.0), 195 / std::max(b.width, 1.0));
        auto holder = Group::create();
        g->setScale(k);
        g->setX(-b.x * k);
        g->setY(-b.y * k);
        holder->addChild(g);
        cell(out, i, 2, i == 0 ? "sheet part, its own text" : "sheet part, text shrunk to fit", holder);
    }
    return writePng(out, outPath);
}

// The demo needs exactly four arguments after its flag. Otherwise the sheet is loaded and either
// drawn whole, when it has no named parts, or laid out as cells. Exit code 2 means a bad command
// line, 1 a failure in the work itself.
int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--demo") return demo(argv[2], argv[3], argv[4], argv[5]);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: vector-contact in.svg out.png [scale]\n");
        return 2;
    }
    double scale = argc == 4 ? std::atof(argv[3]) : 1.0;
    // atof() gives 0 for text that is not a number, which this rejects. Writing it as a negated
    // comparison also catches NaN, for which scale <= 0 would be false.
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
        // Rounded up so a fractional edge is not cut off: 100.2 at scale 2 needs 201 pixels. The
        // size is checked before the bitmap is made.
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
        // Bounds are in the part's own unscaled units, while x and y are output pixels.
        Rect bounds;
        double x, y;
        std::string name;
    };
    // Two passes are needed: the bitmap's size is known only once all cells are placed, so parts
    // are built and measured first and drawn afterwards.
    std::vector<Cell> cells;
    double cx = PAD, cy = PAD, rowH = 0, totalW = 0;
    for (auto& p : parts) {
        auto g = sheet.value()->makePart(p.name);
        for (auto& f : p.fields) {
            auto tf = g->childAs<TextField>(f.name);
            if (!tf) continue;
            // Text and outlines go in before getBounds() below, so the cell is measured with them
            // included.
            zuvo::ZuvoUtil::setText(*tf, f.text.empty() ? f.name : f.text);
            auto box = Shape::create();
            box->graphics().lineStyle(0, 0x0080FF);
            box->graphics().drawRect(f.box.x, f.box.y, f.box.width, f.box.height);
            g->addChild(box);
        }
        // Bounds of 20 x 20 at (10, 10) grow to 31 x 31 at (-1, -1).
        Rect b = g->getBounds().united(Rect{-1, -1, 2, 2}); // the origin is always shown
        double w = std::max(b.width * scale, 60.0), h = b.height * scale + LABEL;
        // The first test keeps a cell that is too wide from wrapping when its row is still empty,
        // which would only leave a blank row above it.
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
        // cx already includes the gap after the cell, so totalW contains the right margin: widths
        // 100 and 200 take cx from 16 to 132 to 348. The bottom margin is not in rowH and is added
        // when the height is computed.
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
        // Steps apply left to right: bounds corner to zero, scale, then move to the cell. With
        // bounds.x = -20, scale 2 and c.x = 16, the part's origin goes 0, 20, 40, 56, which is the
        // ox computed below for the cross.
        Matrix m = Matrix::translation(-c.bounds.x, -c.bounds.y).then(Matrix::scaling(scale, scale))
                       .then(Matrix::translation(c.x, c.y));
        draw(*c.part, out, m);
        double ox = c.x - c.bounds.x * scale, oy = c.y - c.bounds.y * scale;
        // Drawn after the part so the mark lies on top of it.
        draw(*cross(ox, oy, 6), out);
        draw(*label(c.name), out, Matrix::translation(c.x, c.y + c.bounds.height * scale + 2));
    }
    return writePng(out, argv[2]);
}
