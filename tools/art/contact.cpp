// SPDX-License-Identifier: GPL-3.0-or-later
// art: the built-in art as the app shows it, drawn by the GPU engine onto one PNG: every
// interface texture cut from the atlas pages (with its name), the whole drawings (background,
// loading picture, icon, tutorial art, headline), every item picture with its collection and
// ID, and the five particle effects in flight. The sheets' texts are in the chosen language.
//
//   art [--locale LOCALE] [-r SOURCE_DIR] OUTPUT.png
//
// LOCALE is a locale of assets/strings.json ("en-US", "es"; default "en-US"). SOURCE_DIR is
// the folder holding assets/ and third_party/ (default: the app folder).
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "glim/display/GlimImage.h"
#include "glim/display/GlimObjectContainer.h"
#include "glim/display/GlimStage.h"
#include "glim/particles/GlimEmitter.h"
#include "glim/texture/GlimTexture.h"
#include "glim/texture/GlimUtils.h"
#include "kiwabi/assets/ImageTable.h"
#include "kiwabi/assets/Images.h"
#include "kiwabi/assets/ItemPictureTable.h"
#include "kiwabi/assets/Particles.h"
#include "platform/Files.h"
#include "platform/Loop.h"
#include "platform/Window.h"
#include "platform/gpu/Surface.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgPicture.h"
#include "platform/vector/Shape.h"
#include "platform/vector/SvgSheet.h"
#include "platform/vector/TextField.h"
#include "zuvo/Console.h"
#include "zuvo/ZuvoUtil.h"
#include "zuvo/strings/Localize.h"

using namespace kiwabi;
namespace vec = platform::vector;

namespace {

constexpr int WIDTH = 2048, HEIGHT = 4600, PAD = 24, LABEL_H = 26;

std::shared_ptr<glim::GlimStage> Stage;
int Problems = 0; // things that could not be shown; the tool then fails

vec::TextFormat labelFormat(double size = 17, std::uint32_t colour = 0x2B3440) {
    vec::TextFormat f;
    f.font = "DejaVu Sans";
    f.size = size;
    f.color = colour;
    return f;
}

void add(const std::shared_ptr<glim::GlimObject>& o, double x, double y, double scale = 1) {
    o->setX(x);
    o->setY(y);
    o->setScaleX(scale);
    o->setScaleY(scale);
    Stage->addChild(o);
}

void label(const std::string& text, double x, double y, double size = 17) {
    if (auto l = glim::GlimImage::fromText(text, labelFormat(size))) add(l, x, y);
}

// Lays things out in rows, left to right.
struct Flow {
    double x = PAD, y = PAD, rowHeight = 0;
    // Where a box of that size goes; starts a new row when it does not fit.
    std::pair<double, double> place(double w, double h) {
        if (x + w > WIDTH - PAD) {
            x = PAD;
            y += rowHeight + PAD;
            rowHeight = 0;
        }
        auto at = std::make_pair(x, y);
        x += w + PAD;
        rowHeight = std::max(rowHeight, h);
        return at;
    }
    void newSection(const std::string& title) {
        y += rowHeight + (rowHeight > 0 ? PAD * 2 : 0);
        x = PAD;
        rowHeight = 0;
        label(title, PAD, y, 26);
        y += 40;
    }
};

std::shared_ptr<glim::GlimImage> tile(double w, double h, std::uint32_t rgb) {
    auto s = vec::Shape::create();
    s->graphics().beginFill(rgb);
    s->graphics().drawRect(0, 0, w, h);
    s->graphics().endFill();
    return glim::GlimImage::fromDisplayObject(s);
}

// A texture with its name under it, drawn at `scale`; its registration point is at its own
// corner of the box, so pictures drawn about their centre show whole. White pictures (the
// particle engine tints them) stand on a dark tile.
void showTexture(Flow& flow, const std::string& name, const std::shared_ptr<glim::GlimTexture>& t, double scale = 1,
                 bool onDark = false) {
    if (!t) {
        std::cerr << "art: no texture " << name << "\n";
        ++Problems;
        return;
    }
    const double w = std::max(t->Width * scale, 120.0), h = t->Height * scale + LABEL_H;
    auto [x, y] = flow.place(w, h);
    if (onDark) add(tile(t->Width * scale, t->Height * scale, 0x27364A), x, y);
    add(std::make_shared<glim::GlimImage>(t), x - t->OffsetX * scale, y - t->OffsetY * scale, scale);
    label(name, x, y + t->Height * scale + 4);
}

// A whole drawing (or one part of a sheet) rendered to an image of its own.
void showDrawing(Flow& flow, const std::string& name, const std::shared_ptr<vec::Node>& node, double scale) {
    auto image = node ? glim::GlimImage::fromDisplayObject(node) : nullptr;
    if (!image || !image->Texture || image->Texture->Width < 2) {
        std::cerr << "art: cannot draw " << name << "\n";
        ++Problems;
        return;
    }
    const auto& t = image->Texture;
    auto [x, y] = flow.place(std::max(t->Width * scale, 120.0), t->Height * scale + LABEL_H);
    add(image, x - t->OffsetX * scale, y - t->OffsetY * scale, scale);
    label(name, x, y + t->Height * scale + 4);
}

// A drawing of assets/art marked as a sheet, with its text field set.
std::shared_ptr<vec::Node> textArt(const std::string& name, const std::string& field, const std::string& key) {
    auto sheet = vec::SvgSheet::fromFile((platform::Files::appFolder() / ImageTable::drawingPath(name)).string());
    if (!sheet) return nullptr;
    auto part = (*sheet)->makePart(name);
    if (auto f = part ? part->childAs<vec::TextField>(field) : nullptr) zuvo::ZuvoUtil::setText(*f, zuvo::L[key]);
    return part;
}

// An item picture in its 512 box, as the collections draw it.
std::shared_ptr<vec::Node> itemDrawing(const ItemPicture& p) {
    auto picture = vec::SvgPicture::load((platform::Files::appFolder() / ItemPictureTable::relativePath(p)).string());
    const auto box = ItemPictureTable::box(p);
    const auto& doc = picture->document();
    if (!doc) ++Problems; // logged by the loader
    if (doc && doc->box().width > 0) {
        picture->setScaleX(box.Width / doc->box().width);
        picture->setScaleY(box.Height / doc->box().height);
    }
    picture->setX(box.X);
    picture->setY(box.Y);
    auto holder = vec::Group::create(std::string(p.Name));
    holder->addChild(picture);
    return holder;
}

// Effects in flight over a dark box: each emitter at (ox, oy) in the box, its clock stepped
// as frames would step it.
void showEffects(Flow& flow, const std::string& name,
                 const std::vector<std::shared_ptr<glim::GlimParticles>>& effects, double boxW, double boxH,
                 std::vector<double> ox, double oy, double seconds) {
    auto [x, y] = flow.place(boxW, boxH + LABEL_H);
    add(tile(boxW, boxH, 0x27364A), x, y);
    for (std::size_t i = 0; i < effects.size(); ++i) {
        const auto& effect = effects[i];
        if (!effect) {
            std::cerr << "art: no effect for " << name << "\n";
            ++Problems;
            continue;
        }
        auto emitter = std::make_shared<glim::GlimEmitter>(effect);
        add(emitter, x + ox[std::min(i, ox.size() - 1)], y + oy);
        for (double t = 0; t < seconds; t += 1.0 / 60) emitter->advance(1.0 / 60);
    }
    label(name, x, y + boxH + 4);
}

} // namespace

int main(int argc, char** argv) {
    std::string locale = "en-US", source, output;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--locale" && i + 1 < argc) {
            locale = argv[++i];
        } else if (a == "-r" && i + 1 < argc) {
            source = argv[++i];
        } else if (!a.empty() && a[0] != '-' && output.empty()) {
            output = a;
        } else {
            std::cerr << "usage: art [--locale LOCALE] [-r SOURCE_DIR] OUTPUT.png\n";
            return 2;
        }
    }
    if (output.empty()) {
        std::cerr << "usage: art [--locale LOCALE] [-r SOURCE_DIR] OUTPUT.png\n";
        return 2;
    }
    // The content comes from SOURCE_DIR, else the app folder, else the current folder.
    auto holdsArt = [](const std::filesystem::path& dir) {
        return std::filesystem::is_regular_file(dir / ImageTable::sheetPath(1));
    };
    if (!source.empty()) {
        platform::Files::setAppFolder(source);
    } else if (!holdsArt(platform::Files::appFolder()) && holdsArt(std::filesystem::current_path())) {
        platform::Files::setAppFolder(std::filesystem::current_path());
    }
    if (!holdsArt(platform::Files::appFolder())) {
        std::cerr << "art: no " << ImageTable::sheetPath(1) << " under " << platform::Files::appFolder().string()
                  << "; give the source folder with -r\n";
        return 1;
    }
    zuvo::Console::DebugOutput = [](const std::string& line) { std::cerr << line << "\n"; };

    zuvo::Localize::init(locale, {});
    zuvo::Localize::addStringsFile((platform::Files::appFolder() / "assets/strings.json").string());
    if (zuvo::Localize::ChosenLocale.empty()) {
        std::cerr << "art: no strings for " << locale << "\n";
        ++Problems;
    }

    platform::Loop loop;
    platform::WindowOptions o;
    o.width = WIDTH;
    o.height = HEIGHT;
    o.headless = true;
    o.loop = &loop;
    auto window = platform::Window::create(o);
    if (!window) {
        std::cerr << "art: " << window.error() << "\n";
        return 1;
    }
    glim::GlimUtils::Poster = [&loop](std::function<void()> f) { loop.post(std::move(f)); };
    glim::GlimUtils::ScreenPixelDensity = 1;
    bool ready = false;
    Stage = glim::GlimStage::create(**window, [&](std::shared_ptr<platform::gpu::Context> c) { ready = bool(c); });
    if (!ready) {
        std::cerr << "art: no GPU context\n";
        return 1;
    }
    Stage->setBackgroundColor(0xDCE6EE);

    Images::init(1);
    Particles::init();

    Flow flow;
    flow.newSection("Interface textures (strings: " + zuvo::Localize::ChosenLocale + ")");
    for (const auto& e : ImageTable::entries()) {
        // The big ones at half size, so the sheet stays one screenful wide.
        auto t = Images::byName(e.Member);
        const bool big = t && t->Height > 400;
        const bool white = e.Member == "Star" || e.Member == "Sparkle" || e.Member == "Confetti" || e.Member == "Spinner";
        showTexture(flow, std::string(e.Member) + (big ? " (x 0.5)" : ""), t, big ? 0.5 : 1, white);
    }

    flow.newSection("Whole drawings");
    showTexture(flow, "Background (x 0.3)", Images::Background, 0.3);
    for (auto name : {"waiting", "icon"})
        showDrawing(flow, name, vec::SvgPicture::load((platform::Files::appFolder() / ImageTable::drawingPath(name)).string()),
                    name == std::string("waiting") ? 0.3 : 0.5);
    showDrawing(flow, "TutorialArrow",
                vec::SvgPicture::load((platform::Files::appFolder() / ImageTable::drawingPath("TutorialArrow")).string()), 1);
    showDrawing(flow, "TutorialText", textArt("TutorialText", "BodyText", "Tutorial1"), 0.6);
    showDrawing(flow, "UIText", textArt("UIText", "Text", "DrawOutline"), 1);
    for (auto name : {"puzzle", "puzzlebg", "puzzlehint"})
        showDrawing(flow, name, vec::SvgPicture::load((platform::Files::appFolder() / ImageTable::drawingPath(name)).string()),
                    0.3);

    flow.newSection("Item pictures");
    std::string_view collection;
    for (const auto& p : ItemPictureTable::all()) {
        if (p.Collection != collection) {
            collection = p.Collection;
            flow.x = WIDTH; // each collection on its own row
        }
        auto image = glim::GlimImage::fromDisplayObject(itemDrawing(p));
        const double scale = 0.3;
        auto [x, y] = flow.place(512 * scale, 512 * scale + LABEL_H);
        if (image && image->Texture) {
            add(image, x - image->Texture->OffsetX * scale, y - image->Texture->OffsetY * scale, scale);
        } else {
            std::cerr << "art: cannot draw " << p.Collection << "/" << p.Item << "\n";
            ++Problems;
        }
        label(std::string(p.Collection) + "/" + std::string(p.Item), x, y + 512 * scale + 2, 14);
    }

    flow.newSection("Particle effects");
    showEffects(flow, "ButtonStars (round a 256 button)", {Particles::ButtonStars}, 420, 420, {210}, 250, 0.45);
    showEffects(flow, "SparkleBurst", {Particles::SparkleBurst}, 420, 420, {210}, 250, 0.25);
    // The celebration's three emitters, each where its sway has taken it (the design area is
    // 768 wide; the box 1000).
    showEffects(flow, "ConfettiFallRed, ConfettiFallGreen, ConfettiFallBlue (celebration)",
                {Particles::ConfettiFallRed, Particles::ConfettiFallGreen, Particles::ConfettiFallBlue}, 1000, 420,
                {116 + 424, 116 + 354, 116 + 434}, -20, 1.4);

    loop.runPending();
    auto shot = Stage->screenCapture();
    const int usedHeight = std::min(HEIGHT, int(flow.y + flow.rowHeight + PAD));
    cairo_surface_t* full = shot.cairoSurface();
    cairo_surface_t* cut = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, WIDTH, usedHeight);
    cairo_t* cr = cairo_create(cut);
    cairo_set_source_surface(cr, full, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(cut, output.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(cut);
    cairo_surface_destroy(full);

    Stage->removeChildren();
    Stage.reset();
    platform::gpu::Surface::get(0).reset();
    glim::GlimUtils::Poster = nullptr;
    if (!ok) {
        std::cerr << "art: cannot write " << output << "\n";
        return 1;
    }
    std::cout << output << " (" << WIDTH << " x " << usedHeight << ", " << locale << ")\n";
    if (Problems > 0) {
        std::cerr << "art: " << Problems << " thing(s) could not be shown\n";
        return 1;
    }
    return 0;
}
