// SPDX-License-Identifier: GPL-3.0-or-later
// The built-in item pictures: the table against the manifest, and every drawing rendered the
// way the games see it (one connected solid shape inside a transparent margin).
#include <cairo.h>
#include <gtest/gtest.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "kiwabi/assets/ItemPictureTable.h"

using kiwabi::ItemPicture;
using kiwabi::ItemPictureTable;

namespace kiwabi {
// GoogleTest finds this by argument-dependent lookup, so it has to sit in the namespace of
// ItemPicture itself. A failing parameterised test then names its picture by collection, item and
// file instead of dumping the raw bytes of the struct.
void PrintTo(const ItemPicture& p, std::ostream* os) { *os << p.Collection << "/" << p.Item << " (" << p.File << ")"; }
} // namespace kiwabi

namespace {

const std::string SOURCE = KIWABI_SOURCE_DIR;

// The built-in manifest as (collection, item) pairs in document order.
std::vector<std::pair<std::string, std::string>> manifestItems() {
    pugi::xml_document doc;
    const auto loaded = doc.load_file((SOURCE + "/assets/collections/collections.xml").c_str());
    // An ASSERT cannot be used in a function that returns a value. A failed load is therefore
    // recorded as a failure and the walk below goes over an empty document, giving an empty list.
    EXPECT_TRUE(loaded) << loaded.description();
    std::vector<std::pair<std::string, std::string>> out;
    for (auto c : doc.child("collections").children("collection"))
        for (auto i : c.child("items").children("item")) out.emplace_back(c.attribute("id").value(), i.attribute("id").value());
    return out;
}

TEST(ItemPictureTable, CoversTheManifestInOrderWithOneDrawingEach) {
    const auto items = manifestItems();
    const auto& all = ItemPictureTable::all();
    ASSERT_EQ(items.size(), 60u);
    // Must stop the test when it fails, because the loop below uses one index for both lists.
    ASSERT_EQ(all.size(), items.size());
    std::set<std::string> names, files;
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].Collection, items[i].first) << i;
        EXPECT_EQ(all[i].Item, items[i].second) << i;
        // insert().second is false when the name is already in the set, so a repeat fails at the
        // entry that repeats it.
        EXPECT_TRUE(names.insert(std::string(all[i].Name)).second) << "drawing used twice: " << all[i].Name;
        EXPECT_TRUE(files.insert(ItemPictureTable::relativePath(all[i])).second)
            << "file used twice: " << ItemPictureTable::relativePath(all[i]);
        EXPECT_EQ(ItemPictureTable::drawingName(all[i].Collection, all[i].Item), all[i].Name);
        // Compares addresses: find has to return the entry inside the table that all() refers to,
        // not a copy. This also needs unique names, since a search by a repeated name could give
        // back only one of its entries.
        EXPECT_EQ(ItemPictureTable::find(all[i].Name), &all[i]);
    }
}

TEST(ItemPictureTable, NamesTheParticularCasesAndRejectsUnknownItems) {
    EXPECT_EQ(ItemPictureTable::drawingName("fruit", "cherries"), "cherry");
    EXPECT_EQ(ItemPictureTable::drawingName("animals", "chicken"), "chicken");
    // Item ids are unique only within a collection, so the lookup needs both keys: "chicken" means
    // the bird under animals and a different drawing under food.
    EXPECT_EQ(ItemPictureTable::drawingName("food", "chicken"), "roastchicken");
    EXPECT_NE(ItemPictureTable::relativePath(*ItemPictureTable::find("chicken")),
              ItemPictureTable::relativePath(*ItemPictureTable::find("roastchicken")));
    // A known item under the wrong collection counts as unknown and gives an empty name; there is
    // no fallback to the collection that does have it.
    EXPECT_EQ(ItemPictureTable::drawingName("fruit", "chicken"), "");
    EXPECT_EQ(ItemPictureTable::drawingName("vehicles", ""), "");
    EXPECT_EQ(ItemPictureTable::drawingName("", "apple"), "");
    // find takes drawing names, not item ids: "cherries" is the id in the manifest, while its
    // drawing is called "cherry".
    EXPECT_EQ(ItemPictureTable::find("cherries"), nullptr);
    EXPECT_EQ(ItemPictureTable::find(""), nullptr);
}

TEST(ItemPictureTable, BuiltinCollectionsMapEveryManifestItemToItsDrawing) {
    const auto collections = ItemPictureTable::builtinCollections();
    EXPECT_EQ(collections.size(), 6u);
    std::size_t count = 0;
    for (const auto& [collection, item] : manifestItems()) {
        auto c = collections.find(collection);
        ASSERT_NE(c, collections.end()) << collection;
        auto i = c->second.find(item);
        ASSERT_NE(i, c->second.end()) << collection << "/" << item;
        ASSERT_TRUE(i->second);
        EXPECT_EQ(i->second->Name, ItemPictureTable::drawingName(collection, item));
        ++count;
    }
    // The loop above shows that no manifest item is missing; the sizes here show that nothing was
    // added, as 6 collections of 10 make exactly the 60 items counted.
    for (const auto& [collection, items] : collections) EXPECT_EQ(items.size(), 10u) << collection;
    EXPECT_EQ(count, 60u);
    EXPECT_EQ(collections.at("fruit").at("cherries")->Name, "cherry");
    EXPECT_NE(collections.at("animals").at("chicken"), collections.at("food").at("chicken"));
    EXPECT_NE(collections.at("animals").at("chicken")->File, collections.at("food").at("chicken")->File);
}

TEST(ItemPictureTable, PlacesTwemojiInsetAndOwnDrawingsWhole) {
    const auto* twemoji = ItemPictureTable::find("elephant");
    const auto* own = ItemPictureTable::find("dumptruck");
    ASSERT_TRUE(twemoji && own);
    EXPECT_EQ(ItemPictureTable::relativePath(*twemoji), "third_party/twemoji/1f418.svg");
    EXPECT_EQ(ItemPictureTable::relativePath(*own), "assets/art/items/dumptruck.svg");
    // The inset is the same on both sides: 32 + 448 + 32 = 512, the full item box.
    const auto t = ItemPictureTable::box(*twemoji);
    EXPECT_DOUBLE_EQ(t.X, 32);
    EXPECT_DOUBLE_EQ(t.Y, 32);
    EXPECT_DOUBLE_EQ(t.Width, 448);
    EXPECT_DOUBLE_EQ(t.Height, 448);
    const auto o = ItemPictureTable::box(*own);
    EXPECT_DOUBLE_EQ(o.X, 0);
    EXPECT_DOUBLE_EQ(o.Width, 512);
    EXPECT_DOUBLE_EQ(o.Height, 512);
}

// A picture drawn alone into a size x size transparent surface, scaled from the 512 item box.
struct Raster {
    int Size = 0;
    std::vector<std::uint8_t> Alpha;
    // Row by row, without a range check, so callers must keep x and y within 0 to Size - 1. A
    // Raster whose file could not be opened has Size 0 and no pixels at all.
    std::uint8_t at(int x, int y) const { return Alpha[y * Size + x]; }
};

Raster render(const ItemPicture& p, int size, std::string& error) {
    Raster r;
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file((SOURCE + "/" + ItemPictureTable::relativePath(p)).c_str(), &err);
    if (!handle) {
        error = err ? err->message : "unreadable";
        if (err) g_error_free(err);
        return r;
    }
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(s);
    // Scales the item box to the surface. At size 256 k is 0.5, so an inset box of 32, 32, 448,
    // 448 becomes 16, 16, 224, 224.
    const double k = size / ItemPictureTable::ITEM_SIZE;
    const auto b = ItemPictureTable::box(p);
    const RsvgRectangle viewport{b.X * k, b.Y * k, b.Width * k, b.Height * k};
    // A failed drawing sets the error but does not return, so the cairo objects and the handle are
    // still released below. The caller has to look at the error before relying on the pixels.
    if (!rsvg_handle_render_document(handle, cr, &viewport, &err)) {
        error = err ? err->message : "not drawn";
        if (err) g_error_free(err);
    }
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly, otherwise pending drawing
    // may not be in it yet.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // The stride counts bytes and may be larger than 4 * size, so each row is reached by byte
    // offset first and only then read as 32-bit pixels.
    const int stride = cairo_image_surface_get_stride(s);
    r.Size = size;
    r.Alpha.resize(size * size);
    // ARGB32 keeps a pixel as one native-endian 32-bit value with alpha in the top byte, so the
    // shift by 24 gives alpha on either byte order. The values are copied out because the data
    // pointer dies with the surface.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            r.Alpha[y * size + x] = reinterpret_cast<const std::uint32_t*>(data + y * stride)[x] >> 24;
    cairo_surface_destroy(s);
    g_object_unref(handle);
    return r;
}

// Sizes of the 8-connected regions of pixels with alpha >= 128 (the outline finder's "solid"),
// in the order a column-by-column scan from the left meets them.
std::vector<long> solidRegions(const Raster& r) {
    const int n = r.Size;
    // Flood fill with an explicit stack, which avoids deep recursion on a region of many thousand
    // pixels. A pixel is marked when it is pushed, not when it is popped, so no pixel enters the
    // stack twice and the counts stay exact.
    std::vector<char> seen(n * n, 0);
    std::vector<long> sizes;
    std::vector<int> stack;
    for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
            if (seen[y * n + x] || r.at(x, y) < 128) continue;
            long count = 0;
            seen[y * n + x] = 1;
            stack.push_back(y * n + x);
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                ++count;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Unpacks the index y * n + x: with n = 512, index 1027 is column 3 of row
                        // 2.
                        const int nx = at % n + dx, ny = at / n + dy;
                        // The bounds are tested before the index is used. Without them, column -1
                        // would land on the last pixel of the row above and join shapes at
                        // opposite edges.
                        if (nx < 0 || ny < 0 || nx >= n || ny >= n || seen[ny * n + nx] || r.at(nx, ny) < 128) continue;
                        seen[ny * n + nx] = 1;
                        stack.push_back(ny * n + nx);
                    }
            }
            sizes.push_back(count);
        }
    return sizes;
}

class ItemPictureFile : public testing::TestWithParam<ItemPicture> {};

TEST_P(ItemPictureFile, ExistsAndIsAnSvgOfTheRightFrame) {
    const ItemPicture& p = GetParam();
    const std::string path = SOURCE + "/" + ItemPictureTable::relativePath(p);
    ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " (Twemoji files come from scripts/setup)";
    GError* err = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(path.c_str(), &err);
    ASSERT_NE(handle, nullptr) << (err ? err->message : "");
    gboolean hasWidth, hasHeight, hasViewBox;
    RsvgLength width, height;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
    // Released before the first ASSERT on the results, since a failing ASSERT returns at once and
    // would leak the handle.
    g_object_unref(handle);
    ASSERT_TRUE(hasViewBox);
    // Our drawings draw their margin themselves in the item's own units; Twemoji's square
    // 36-unit frame is inset by the table.
    const double side = p.From == ItemPicture::Source::Own ? 512 : 36;
    EXPECT_DOUBLE_EQ(viewBox.x, 0);
    EXPECT_DOUBLE_EQ(viewBox.y, 0);
    EXPECT_DOUBLE_EQ(viewBox.width, side);
    EXPECT_DOUBLE_EQ(viewBox.height, side);
}

TEST_P(ItemPictureFile, IsOneSolidShapeInATransparentMargin) {
    const ItemPicture& p = GetParam();
    std::string error;
    const Raster r = render(p, 512, error);
    ASSERT_TRUE(error.empty()) << error;

    // Margin: nothing at all drawn in the outer band, so the picture never touches the card edge.
    constexpr int MARGIN = 24;
    int marginPixels = 0;
    long solid = 0;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            // The band covers columns and rows 0 to 23 and 488 to 511. A picture inset by 32 has 8
            // units to spare on each side.
            const bool inBand = x < MARGIN || y < MARGIN || x >= 512 - MARGIN || y >= 512 - MARGIN;
            // Any alpha above 0 counts here, so even a faint antialiased edge fails, while a pixel
            // is solid only from 128 up.
            if (inBand && r.at(x, y)) ++marginPixels;
            if (r.at(x, y) >= 128) ++solid;
        }
    EXPECT_EQ(marginPixels, 0) << "drawn into the transparent margin";
    // Not empty and not a speck: at least a tenth of the box is solid.
    EXPECT_GT(solid, 512L * 512 / 10);

    // One connected region: the trace and outline games walk the first region the scan meets,
    // so any second piece (even a speck) would either be lost or be traced instead.
    const auto regions = solidRegions(r);
    ASSERT_FALSE(regions.empty());
    EXPECT_EQ(regions.size(), 1u) << "solid regions at 512: " << testing::PrintToString(regions);

    // The same on the outline finder's own grid: the picture at half size, 256 x 256 cells.
    const Raster half = render(p, 256, error);
    const auto cells = solidRegions(half);
    EXPECT_EQ(cells.size(), 1u) << "solid regions at 256: " << testing::PrintToString(cells);
}

INSTANTIATE_TEST_SUITE_P(AllBuiltinItems, ItemPictureFile, testing::ValuesIn(ItemPictureTable::all()),
                         [](const testing::TestParamInfo<ItemPicture>& info) {
                             // Test names must be unique, and the item id alone is not: the prefix
                             // keeps animals_chicken and food_chicken apart.
                             return std::string(info.param.Collection) + "_" + std::string(info.param.Item);
                         });

} // namespace
