// SPDX-License-Identifier: GPL-3.0-or-later
// items: draws every built-in item picture onto one contact sheet, to look at the set.
//
//   items [-s CELL] [-r SOURCE_DIR] OUTPUT.png
//
// Each picture is drawn into its 512 x 512 item box exactly where the app places it, scaled to
// CELL pixels (default 160), on a light checkerboard (transparency shows) with the box edge
// marked; under it the collection and item ID. Rows are collections, in manifest order.
#include <cairo.h>
#include <librsvg/rsvg.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "kiwabi/assets/ItemPictureTable.h"

using kiwabi::ItemPicture;
using kiwabi::ItemPictureTable;

namespace {

// Splits the square into 16 x 16 tiles, so a cell of 160 pixels has tiles of 10. The parity of i +
// j alternates two light greys.
void checker(cairo_t* cr, double x, double y, double size) {
    const double step = size / 16;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) {
            const double v = (i + j) % 2 ? 0.93 : 0.98;
            cairo_set_source_rgb(cr, v, v, v);
            cairo_rectangle(cr, x + i * step, y + j * step, step, step);
            cairo_fill(cr);
        }
}

void label(cairo_t* cr, const std::string& text, double x, double y, double width) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("DejaVu Sans 9");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    // Pango measures in units of 1/PANGO_SCALE. The width also makes long names wrap, and centring
    // needs it to have something to centre within.
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout);
    // The layout took its own copy of the description, so this one is freed separately.
    pango_font_description_free(font);
    g_object_unref(layout);
}

// Draws one picture in its item box scaled to `cell`; false if the file cannot be read.
bool drawPicture(cairo_t* cr, const std::string& path, const kiwabi::ItemPictureBox& box, double x, double y,
                 double cell) {
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (!handle) {
        std::cerr << "items: " << path << ": " << (error ? error->message : "unreadable") << "\n";
        if (error) g_error_free(error);
        return false;
    }
    // Pixels per item unit: with a cell of 160 and a box side of 512 this is 0.3125, so a picture
    // placed at X = 128 starts 40 pixels into the cell.
    const double k = cell / ItemPictureTable::ITEM_SIZE;
    RsvgRectangle viewport{x + box.X * k, y + box.Y * k, box.Width * k, box.Height * k};
    const bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    // Does not return at once, because the handle must still be released below. The error pointer
    // is still null before the drawing call, as loading succeeded.
    if (!ok) {
        std::cerr << "items: " << path << ": " << (error ? error->message : "not drawn") << "\n";
        if (error) g_error_free(error);
    }
    g_object_unref(handle);
    return ok;
}

// Regions of the picture drawn alone into a size x size surface (alpha >= 128, 8-connected),
// largest first; also the scan-first region (column by column, as the outline finder scans)
// and the solid bounding box.
struct Regions {
    std::vector<long> Sizes;
    // Stored separately because Sizes is sorted afterwards and no longer tells which region was
    // met first.
    long FirstSize = 0;
    // The start values lie beyond any real coordinate, so the first solid pixel replaces all four.
    // In a picture without solid pixels they stay as they are, with the maximum below the minimum.
    int MinX = 1 << 30, MinY = 1 << 30, MaxX = -1, MaxY = -1;
};

// Draws the picture on a clear surface and flood-fills each solid area from the first unlabelled
// pixel the scan meets. A file that cannot be loaded leaves the surface clear and so gives no
// regions; drawPicture prints the reason.
Regions regions(const std::string& path, const kiwabi::ItemPictureBox& box, int size) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    drawPicture(cr, path, box, 0, 0, size);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached memory.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // Holds 0 for a pixel not yet visited and the number of its region otherwise.
    std::vector<int> label(size * size, 0);
    auto solid = [&](int x, int y) {
        // ARGB32 keeps alpha in the top eight bits of each 32-bit word. The stride counts bytes,
        // so the row offset is added before the cast to words.
        return (reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> 24) >= 128;
    };
    Regions r;
    int next = 0;
    std::vector<int> stack;
    // x is the outer loop, which makes the scan go down each column in turn. Swapping the loops
    // would change which region counts as the first.
    for (int x = 0; x < size; ++x)
        for (int y = 0; y < size; ++y) {
            if (!solid(x, y) || label[y * size + x]) continue;
            ++next;
            long count = 0;
            stack.push_back(y * size + x);
            // Labelled when pushed, not when popped. Otherwise a pixel with several solid
            // neighbours could be pushed more than once and counted twice.
            label[y * size + x] = next;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                ++count;
                // Undoes y * size + x: at size 512, index 1030 is x = 6, y = 2.
                const int cx = at % size, cy = at / size;
                r.MinX = std::min(r.MinX, cx), r.MaxX = std::max(r.MaxX, cx);
                r.MinY = std::min(r.MinY, cy), r.MaxY = std::max(r.MaxY, cy);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= size || ny >= size) continue;
                        // This also skips the centre of the 3 x 3 block, the current pixel, since
                        // it already has its label.
                        if (label[ny * size + nx] || !solid(nx, ny)) continue;
                        label[ny * size + nx] = next;
                        stack.push_back(ny * size + nx);
                    }
            }
            if (r.Sizes.empty()) r.FirstSize = count;
            r.Sizes.push_back(count);
        }
    cairo_surface_destroy(s);
    // Sorting through reverse iterators in ascending order leaves the vector in descending order.
    std::sort(r.Sizes.rbegin(), r.Sizes.rend());
    return r;
}

} // namespace

int main(int argc, char** argv) {
    double cell = 160;
    std::string source = ".";
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option given last, without its value, fails this test and the next, and ends at the
        // usage text because it starts with a dash. So does a second output name.
        if (a == "-s" && i + 1 < argc) cell = std::atof(argv[++i]);
        else if (a == "-r" && i + 1 < argc) source = argv[++i];
        else if (output.empty() && a[0] != '-') output = a;
        else {
            std::cerr << "usage: items [-s CELL] [-r SOURCE_DIR] OUTPUT.png\n";
            return 2;
        }
    }
    // The word check in place of an output name selects a text report. No sheet is drawn and the
    // cell size plays no part.
    if (output == "check") {
        // Prints, per picture, its solid regions: a picture the games can trace has one.
        for (const auto& p : ItemPictureTable::all()) {
            const Regions r = regions(source + "/" + ItemPictureTable::relativePath(p), ItemPictureTable::box(p), 512);
            std::printf("%-9s %-14s %-8s regions %3zu first %6ld largest %6ld box %d,%d-%d,%d  others:",
                        std::string(p.Collection).c_str(), std::string(p.Item).c_str(), std::string(p.File).c_str(),
                        r.Sizes.size(), r.FirstSize, r.Sizes.empty() ? 0 : r.Sizes[0], r.MinX, r.MinY, r.MaxX,
                        r.MaxY);
            // Starts at 1 because the largest is already printed, and stops after seven more to
            // keep the line short.
            for (std::size_t i = 1; i < r.Sizes.size() && i < 8; ++i) std::printf(" %ld", r.Sizes[i]);
            std::printf("\n");
        }
        return 0;
    }
    // The lower limit also catches a -s value that is not a number, which atof turns into 0.
    if (output.empty() || cell < 16) {
        std::cerr << "usage: items [-s CELL] [-r SOURCE_DIR] OUTPUT.png\n";
        return 2;
    }

    // Rows by collection, in table order.
    std::vector<std::string> order;
    std::map<std::string, std::vector<const ItemPicture*>> rows;
    for (const auto& p : ItemPictureTable::all()) {
        const std::string c(p.Collection);
        // The map sorts its keys by name, so the order of first appearance is recorded separately.
        // The test must come before rows[c], which creates the entry.
        if (!rows.count(c)) order.push_back(c);
        rows[c].push_back(&p);
    }
    std::size_t columns = 0;
    for (const auto& [c, r] : rows) columns = std::max(columns, r.size());

    const double pad = 8, labelHeight = 30;
    // One pad before each column and one after the last: three columns of 160 give 3 * 168 + 8 =
    // 512 pixels.
    const int width = static_cast<int>(columns * (cell + pad) + pad);
    const int height = static_cast<int>(order.size() * (cell + labelHeight + pad) + pad);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);

    int failures = 0;
    for (std::size_t row = 0; row < order.size(); ++row) {
        const auto& items = rows[order[row]];
        for (std::size_t col = 0; col < items.size(); ++col) {
            const ItemPicture& p = *items[col];
            const double x = pad + col * (cell + pad), y = pad + row * (cell + labelHeight + pad);
            checker(cr, x, y, cell);
            // Keeps state changes made while drawing the picture from affecting the border and
            // label that follow.
            cairo_save(cr);
            // A failed picture keeps its place with checkerboard, border and label. It only adds
            // to the count that decides the exit code.
            if (!drawPicture(cr, source + "/" + ItemPictureTable::relativePath(p), ItemPictureTable::box(p), x, y,
                             cell))
                ++failures;
            cairo_restore(cr);
            cairo_set_source_rgba(cr, 0.8, 0.3, 0.3, 0.6);
            cairo_set_line_width(cr, 1);
            // A line one pixel wide is sharp when centred on half-pixel positions. Taking 1 off
            // the side keeps the far edges inside the cell.
            cairo_rectangle(cr, x + 0.5, y + 0.5, cell - 1, cell - 1);
            cairo_stroke(cr);
            const char* mark = p.From == ItemPicture::Source::Own ? " *" : "";
            label(cr, std::string(p.Collection) + "/" + std::string(p.Item) + mark + "\n" + std::string(p.File), x,
                  y + cell + 2, cell);
        }
    }
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, output.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::cerr << "items: cannot write " << output << ": " << cairo_status_to_string(status) << "\n";
        return 1;
    }
    // By now the sheet has been written, so exit code 1 can also mean a complete file in which
    // some pictures did not draw.
    return failures ? 1 : 0;
}
