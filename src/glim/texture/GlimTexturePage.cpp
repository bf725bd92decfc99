// SPDX-License-Identifier: GPL-3.0-or-later
#include "glim/texture/GlimTexturePage.h"

#include <algorithm>
#include <cmath>

#include "glim/display/GlimStage.h"
#include "glim/texture/TextureLoader.h"
#include "platform/gpu/Context.h"
#include "platform/gpu/IndexBuffer.h"
#include "platform/gpu/Texture.h"
#include "platform/gpu/VertexBuffer.h"
#include "platform/vector/Group.h"
#include "zuvo/Console.h"

namespace glim {

// Packs named rectangles onto one page and gives each stage its own buffers and page texture for
// them. A page is created with its scale and size, textures are added, and the first bind for a
// stage builds the quads and requests the pixels, which arrive through a callback. Before a drawn
// bitmap is uploaded it is searched for each texture's opaque core and outline. Bindings are
// indexed by stage ID, and their Live flag tells a late callback to drop its result. Textures
// added after a bind get their quads when updateContentsAndRebind rebuilds the buffers.
double GlimTexturePage::pixelScalarFor(unsigned mode, double density, double preScaledBy) {
    // Sources are scaled down but not up here: a density of 2 on a screen of density 1 gives 0.5,
    // while a density of 1 on a screen of density 2 is capped at 1.
    double any = std::min(GlimUtils::ScreenPixelDensity / density, 1.0);
    switch (mode) {
    case SCALE_EVEN:
        return GlimUtils::evenDivisor(any);
    case SCALE_HALF:
        // There are just two outcomes: 0.3 and 0.5 both give 0.5, while 0.6 stays at full size.
        return any <= 0.5 ? 0.5 : 1;
    case SCALE_NONE:
        return 1;
    case SCALE_PRESCALED:
        return preScaledBy;
    default:
        return any;
    }
}

std::shared_ptr<GlimTexturePage> GlimTexturePage::create(const TextureSource& source, const Rectangle& bounds,
                                                         bool transparent, double pixelDensity,
                                                         const SubTextures* subtextures, unsigned scaleMode,
                                                         double preScaledBy) {
    std::shared_ptr<GlimTexturePage> page(new GlimTexturePage());
    page->SourceQuality = GlimUtils::DefaultRenderQuality;
    // The caller gets an empty page here, not null, so a missing source can't be detected by
    // testing the pointer.
    if (source.isNone()) {
        zuvo::Console::error("Tried to make texture page from null source");
        return page;
    }
    page->TextureSource_ = source;
    page->SourceBounds = bounds;
    page->SourceTransparent = transparent;
    page->SourcePixelDensity = pixelDensity;
    page->ScaleMode = scaleMode;
    page->PixelScalar = pixelScalarFor(scaleMode, pixelDensity, preScaledBy);
    page->PixelWidth = GlimUtils::getNextPowerOfTwo(bounds.width * page->PixelScalar);
    page->PixelHeight = GlimUtils::getNextPowerOfTwo(bounds.height * page->PixelScalar);
    // Adding comes last because each texture's constructor divides by the page's pixel size and
    // uses its scale and density.
    if (subtextures) page->addAll(*subtextures);
    return page;
}

std::shared_ptr<GlimTexturePage> GlimTexturePage::fromDisplayObject(const TextureSource& source, bool transparent,
                                                                    std::optional<std::string> quality) {
    std::shared_ptr<platform::vector::Node> instance;
    if (auto* n = source.as<std::shared_ptr<platform::vector::Node>>()) {
        instance = *n;
    } else if (auto* f = source.as<TextureFactory>()) {
        // This instance serves to measure the bounds and list the children; the page itself keeps
        // the factory as its source.
        TextureSource made = (*f)();
        if (auto* mn = made.as<std::shared_ptr<platform::vector::Node>>()) instance = *mn;
    }
    if (!instance) {
        zuvo::Console::error("Tried to make texture page from null display object");
        return nullptr;
    }
    auto own = instance->getBounds(instance.get());
    // The page starts at the object's origin, whatever its own left and top are, so page
    // coordinates equal the object's coordinates.
    Rectangle bounds = Rectangle::fromEdges(0, 0, own.right(), own.bottom());
    auto page = create(source, bounds, transparent, 1, nullptr, SCALE_ANY);
    if (quality) page->SourceQuality = *quality;
    if (auto* group = dynamic_cast<platform::vector::Group*>(instance.get())) {
        for (auto& child : group->children()) {
            auto b = child->getBounds(group);
            // Leaves at least a unit of room around the child: with left 10.4 and width 20.2 the
            // rectangle starts at 9 and is 23 wide, ending at 32 where the child ends at 30.6. The
            // offset is measured from the child's own position, so a child at x = 12 gets -3.
            double left = std::floor(b.left()) - 1, top = std::floor(b.top()) - 1;
            page->add(child->name(), unsigned(std::max(0.0, left)), unsigned(std::max(0.0, top)),
                      unsigned(std::ceil(b.width) + 2), unsigned(std::ceil(b.height) + 2), int(left - child->x()),
                      int(top - child->y()));
        }
    }
    return page;
}

GlimTexturePage::~GlimTexturePage() {
    for (unsigned i = 0; i < Bindings.size(); ++i) {
        if (!Bindings[i]) continue;
        // A loader callback may still hold this binding; the flag makes it release the texture it
        // brings.
        Bindings[i]->Live = false;
        // The registry is keyed by the raw page pointer, so the entry has to go before the address
        // becomes invalid.
        if (GlimStage* s = GlimStage::Stages[i]) s->AllTextures.erase(this);
    }
}

std::shared_ptr<GlimTexture> GlimTexturePage::handle(const std::shared_ptr<GlimTexture>& t) {
    if (!t) return nullptr;
    // Shares the page's ownership: whoever holds a texture keeps its page alive.
    return std::shared_ptr<GlimTexture>(shared_from_this(), t.get());
}

std::shared_ptr<GlimTexture> GlimTexturePage::add(const std::string& name, unsigned x, unsigned y, unsigned width,
                                                  unsigned height, int offsetX, int offsetY,
                                                  std::optional<Rectangle> sliceRect) {
    auto t = std::make_shared<GlimTexture>(this, x, y, width, height, offsetX, offsetY, &sliceRect);
    // This is the texture's first place in the index buffer, six per slot: the third texture gets
    // 12, which is slot 2 and vertices 8 to 11.
    t->TriangleIndex = int(NumTextures * 6);
    ++NumTextures;
    // The nine parts take the slots right after their parent's and are found by name, from
    // "_slice0" at the top left, row by row, to "_slice8".
    if (t->SliceTextures) {
        for (int i = 0; i < 9; ++i) {
            auto& s = (*t->SliceTextures)[i];
            s->TriangleIndex = int(NumTextures * 6);
            ++NumTextures;
            auto& entry = Textures[name + "_slice" + char('0' + i)];
            if (entry) Replaced.push_back(entry);
            entry = s;
        }
    }
    Capacity = std::max(Capacity, int(NumTextures));
    auto& entry = Textures[name];
    // A handle owns the page, not the texture object. Without this list, replacing a name would
    // destroy a texture that earlier handles still point to.
    if (entry) Replaced.push_back(entry);
    entry = t;
    return handle(t);
}

void GlimTexturePage::addAll(const SubTextures& subtextures) {
    // Position and size are cut off at zero before the unsigned conversion, where a negative
    // number would become huge; the last two values are offsets and may be negative.
    for (auto& [name, v] : subtextures)
        add(name, unsigned(std::max(0, v[0])), unsigned(std::max(0, v[1])), unsigned(std::max(0, v[2])),
            unsigned(std::max(0, v[3])), v[4], v[5]);
}

std::shared_ptr<GlimTexture> GlimTexturePage::find(const std::string& name) {
    auto it = Textures.find(name);
    return it == Textures.end() ? nullptr : handle(it->second);
}

std::shared_ptr<GlimTexture> GlimTexturePage::get(const std::string& name) {
    auto t = find(name);
    if (!t) zuvo::Console::warning("Missing texture: " + name);
    return t;
}

std::vector<std::string> GlimTexturePage::names() const {
    std::vector<std::string> out;
    for (auto& [name, t] : Textures) out.push_back(name);
    return out;
}

// Rebuilds both buffers from the current textures, discarding the old ones first. With no capacity
// the binding is left without buffers.
void GlimTexturePage::buildBuffers(GlimStage& stage, GlimTextureBinding& binding) {
    platform::gpu::release(binding.Vertexes);
    platform::gpu::release(binding.Indexes);
    if (Capacity <= 0) return;
    // Slot numbers aren't reused when a name is replaced, so a slot that no name refers to stays
    // zero and its triangles have no area.
    std::vector<float> v(std::size_t(Capacity) * 16, 0.f);
    std::vector<std::uint16_t> idx(std::size_t(Capacity) * 6, 0);
    for (auto& [name, t] : Textures) {
        int slot = t->TriangleIndex / 6, base = slot * 4;
        float l = float(t->OffsetX), tp = float(t->OffsetY), r = float(t->OffsetX + double(t->Width)),
              b = float(t->OffsetY + double(t->Height));
        // Corners run top left, top right, bottom right, bottom left, each as x, y, u, v.
        // Positions are in logical units and include the registration offset; the two triangles
        // share the diagonal from the first corner to the third.
        float q[16] = {l, tp, float(t->MinU), float(t->MinV), r, tp, float(t->MaxU), float(t->MinV),
                       r, b,  float(t->MaxU), float(t->MaxV), l, b,  float(t->MinU), float(t->MaxV)};
        std::copy(q, q + 16, v.begin() + std::size_t(slot) * 16);
        std::uint16_t* ix = idx.data() + t->TriangleIndex;
        ix[0] = std::uint16_t(base);
        ix[1] = std::uint16_t(base + 1);
        ix[2] = std::uint16_t(base + 2);
        ix[3] = std::uint16_t(base);
        ix[4] = std::uint16_t(base + 2);
        ix[5] = std::uint16_t(base + 3);
    }
    binding.Vertexes = stage.Context->createVertexBuffer(Capacity * 4, 4);
    binding.Vertexes->upload(v.data(), 0, Capacity * 4);
    binding.Indexes = stage.Context->createIndexBuffer(Capacity * 6);
    binding.Indexes->upload(idx.data(), 0, Capacity * 6);
}

namespace {

using Point = std::array<double, 2>;

// Positive when o, a, b turn the way the quad's corners do: (0,0), (1,0), (1,1) gives 1. It is
// zero for points on one line, and its size is twice the triangle's area.
double cross(const Point& o, const Point& a, const Point& b) {
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Sums the signed triangles between the origin and each edge, so the result is positive for
// corners in the quad's order.
double areaOf(const std::vector<Point>& p) {
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) a += cross({0, 0}, p[i], p[(i + 1) % p.size()]);
    return a / 2;
}

// The convex polygon, of at most GlimTexture::MAX_OUTLINE corners and inside the box
// [x0, x1) x [y0, y1), outside which no pixel of the box adds anything when sampled
// bilinearly; empty when none is found or it saves too little against the box.
std::vector<std::array<float, 2>> fitOutline(const platform::Bitmap& pixels, int x0, int y0, int x1, int y1) {
    // A sample point takes from a texel only within half a texel of its edges; a quarter more
    // absorbs the rasteriser's snapping of corners to its sub-pixel grid.
    constexpr double MARGIN = 0.75;
    std::vector<Point> points;
    for (int y = y0; y < y1; ++y) {
        const std::uint32_t* row = pixels.row(y);
        int a = x0;
        while (a < x1 && !(row[a] >> 24)) ++a;
        // A fully transparent row adds no points. Past this test the row has a visible pixel,
        // which is why the scan from the right needs no bound.
        if (a == x1) continue;
        int b = x1 - 1;
        while (!(row[b] >> 24)) --b;
        // Only the ends of the row's visible span can matter to a convex shape. For y = 3 with
        // pixels 5 to 7 visible, the four points span x from 4.25 to 8.75 and y from 2.25 to 4.75.
        for (double py : {y - MARGIN, y + 1 + MARGIN}) {
            points.push_back({a - MARGIN, py});
            points.push_back({b + 1 + MARGIN, py});
        }
    }
    if (points.empty()) return {};
    // Convex hull (monotone chain): corners in the order that turns like the quad's.
    std::sort(points.begin(), points.end());
    // The two passes together can push nearly twice as many entries as there are points.
    std::vector<Point> hull(2 * points.size());
    std::size_t k = 0;
    // First chain, in sorted order: a corner is dropped when the next point doesn't turn the
    // quad's way, and points on a straight edge go too.
    for (const Point& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
        hull[k++] = p;
    }
    // The second chain walks back from the last point but one. The lower limit stops it from
    // popping corners of the finished first chain.
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], points[i]) <= 0) --k;
        hull[k++] = points[i];
    }
    // The way back ends on the starting point, which would otherwise be in the polygon twice.
    hull.resize(k - 1);
    // Inside the box: the quad draws nothing beyond it.
    auto clip = [](const std::vector<Point>& in, int axis, double edge, bool keepBelow) {
        std::vector<Point> out;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const Point& p = in[i];
            const Point& q = in[(i + 1) % in.size()];
            const bool pin = keepBelow ? p[axis] <= edge : p[axis] >= edge;
            const bool qin = keepBelow ? q[axis] <= edge : q[axis] >= edge;
            // Keeps the corners on the inner side and adds a point wherever an edge crosses the
            // border, so the order of the corners is preserved.
            if (pin) out.push_back(p);
            if (pin != qin) {
                // The ends lie on different sides of the border, so they differ on this axis and
                // the divisor isn't zero.
                const double t = (edge - p[axis]) / (q[axis] - p[axis]);
                Point c{p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])};
                // Set outright so that rounding in the interpolation can't leave the point
                // slightly off the border.
                c[axis] = edge;
                out.push_back(c);
            }
        }
        return out;
    };
    hull = clip(hull, 0, x0, false);
    hull = clip(hull, 0, x1, true);
    hull = clip(hull, 1, y0, false);
    hull = clip(hull, 1, y1, true);
    // Fewer corners: an edge goes, its two neighbours drawn on till they meet (inside the box),
    // the one that adds the least area each time.
    constexpr double EPS = 1e-9;
    // Each round replaces two corners by one, so the polygon shrinks by a corner until it fits the
    // limit.
    while (hull.size() > GlimTexture::MAX_OUTLINE) {
        const std::size_t n = hull.size();
        double bestArea = HUGE_VAL;
        std::size_t best = n;
        Point bestPoint{};
        for (std::size_t i = 0; i < n; ++i) {
            // The edge b-c, between the edges a-b and c-d.
            const Point &a = hull[(i + n - 1) % n], &b = hull[i];
            const Point &c = hull[(i + 1) % n], &d = hull[(i + 2) % n];
            const double rx = b[0] - a[0], ry = b[1] - a[1], sx = c[0] - d[0], sy = c[1] - d[1];
            const double den = rx * sy - ry * sx;
            // Parallel neighbours have no meeting point, so this edge can't be removed.
            if (std::abs(den) < EPS) continue;
            // t measures along a to b and u along d to c, with 1 at b and at c. For a (0,0), b
            // (3,0), c (4,1), d (4,4) both are 4/3, the lines meet at (4,0), and the added
            // triangle has an area of 0.5.
            const double t = ((d[0] - a[0]) * sy - (d[1] - a[1]) * sx) / den;
            const double u = ((d[0] - a[0]) * ry - (d[1] - a[1]) * rx) / den;
            if (t < 1 - EPS || u < 1 - EPS) continue; // the two edges part beyond b-c: they never meet there
            const Point m{a[0] + t * rx, a[1] + t * ry};
            // A corner outside the box would let the polygon show page pixels that belong to other
            // textures.
            if (m[0] < x0 - EPS || m[0] > x1 + EPS || m[1] < y0 - EPS || m[1] > y1 + EPS) continue;
            const double added = std::abs(cross(b, m, c)) / 2;
            if (added < bestArea) bestArea = added, best = i, bestPoint = m;
        }
        // No edge can be removed within the box, so the caller gets no outline.
        if (best == n) return {};
        hull[best] = bestPoint;
        // The meeting point has taken b's place and c goes. When b is the last corner, c is the
        // first, hence the wrap; the polygon is cyclic, so its order holds.
        hull.erase(hull.begin() + std::ptrdiff_t((best + 1) % n));
    }
    // For a 20 by 20 box the limit is 320 of 400: a larger outline saves under a fifth of the area
    // and is dropped.
    if (hull.size() < 3 || areaOf(hull) > 0.8 * double(x1 - x0) * double(y1 - y0)) return {};
    std::vector<std::array<float, 2>> out;
    for (const Point& p : hull) out.push_back({float(p[0]), float(p[1])});
    return out;
}

} // namespace

// Refreshes the opaque core and outline of every texture from the page's new pixels. Null means
// the pixels can't be read here, and then both are cleared, since they would describe earlier
// contents.
void GlimTexturePage::findOpaqueCores(const platform::Bitmap* pixels) {
    constexpr int MIN_SIDE = 16; // smaller ones hide too little to be worth looking for
    constexpr int MAX_SPRITE = 256; // sprites are small; larger pictures are drawn as quads
    auto find = [&](GlimTexture& t) {
        t.OpaqueCore.reset();
        auto outline = [&]() -> std::vector<std::array<float, 2>> {
            if (!pixels || !SourceTransparent || t.PixelWidth > MAX_SPRITE || t.PixelHeight > MAX_SPRITE) return {};
            const int x0 = std::max(0, t.PixelX), y0 = std::max(0, t.PixelY);
            const int x1 = std::min({t.PixelX + t.PixelWidth, pixels->width(), int(PixelWidth)});
            const int y1 = std::min({t.PixelY + t.PixelHeight, pixels->height(), int(PixelHeight)});
            if (x0 != t.PixelX || y0 != t.PixelY || x1 != t.PixelX + t.PixelWidth || y1 != t.PixelY + t.PixelHeight)
                return {}; // cut by the page's edge
            return fitOutline(*pixels, x0, y0, x1, y1);
        }();
        // The version moves only when the outline really differs, so buffers made for the same
        // outline remain valid after an upload.
        if (outline != t.Outline) {
            t.Outline = std::move(outline);
            ++t.OutlineVersion;
        }
        if (!pixels) return;
        if (!SourceTransparent) { // every pixel of an opaque page is
            t.OpaqueCore = std::array<int, 4>{t.PixelX, t.PixelY, t.PixelX + t.PixelWidth, t.PixelY + t.PixelHeight};
            return;
        }
        // The texture may reach past the bitmap or the page, so the search is limited to pixels
        // that exist in both.
        const int x0 = std::max(0, t.PixelX), y0 = std::max(0, t.PixelY);
        const int x1 = std::min({t.PixelX + t.PixelWidth, pixels->width(), int(PixelWidth)});
        const int y1 = std::min({t.PixelY + t.PixelHeight, pixels->height(), int(PixelHeight)});
        if (x1 - x0 < MIN_SIDE || y1 - y0 < MIN_SIDE) return;
        // The box sought must contain this middle pixel. That keeps the search small, at the price
        // of missing opaque areas elsewhere.
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        auto opaque = [&](int x, int y) { return (pixels->row(y)[x] >> 24) == 0xFF; };
        // From the middle row outwards, the opaque run round the middle column of each row;
        // the best box is the largest one the runs of consecutive rows have in common.
        std::vector<std::pair<int, int>> runs(std::size_t(y1 - y0), {0, 0});
        for (int y = y0; y < y1; ++y) {
            // A row that isn't opaque in the middle keeps the empty run {0, 0}, which stops any
            // box from crossing it.
            if (!opaque(cx, y)) continue;
            int l = cx, r = cx + 1;
            while (l > x0 && opaque(l - 1, y)) --l;
            while (r < x1 && opaque(r, y)) ++r;
            runs[std::size_t(y - y0)] = {l, r};
        }
        std::int64_t best = 0;
        // Take three rows with cy = 1 and runs 2-8, 1-9 and 3-9. Starting at row 1 the best is 3-9
        // over two rows, area 12; starting at row 0, all three rows share 3-8, area 15, which
        // wins.
        for (int top = cy; top >= y0; --top) {
            auto [l, r] = runs[std::size_t(top - y0)];
            // Boxes starting higher up would have to include this row as well, so the whole search
            // can end.
            if (l >= r) break;
            for (int bottom = top + 1; bottom <= y1; ++bottom) {
                const auto& run = runs[std::size_t(bottom - 1 - y0)];
                l = std::max(l, run.first), r = std::min(r, run.second);
                if (l >= r) break;
                const std::int64_t area = std::int64_t(r - l) * (bottom - top);
                // Boxes that end above the middle row are passed over; on equal area the earlier
                // find stays.
                if (bottom - 1 >= cy && area > best) {
                    best = area;
                    t.OpaqueCore = std::array<int, 4>{l, top, r, bottom};
                }
            }
        }
        // The largest area may still be a long thin strip, so both sides are checked after the
        // search.
        if (t.OpaqueCore) {
            const auto& c = *t.OpaqueCore;
            if (c[2] - c[0] < MIN_SIDE || c[3] - c[1] < MIN_SIDE) t.OpaqueCore.reset();
        }
    };
    for (auto& [name, t] : Textures) find(*t);
    // Replaced textures may still be in use through old handles, so their findings must follow the
    // new pixels too.
    for (auto& t : Replaced) find(*t);
}

void GlimTexturePage::uploadPixels(GlimStage& stage, const std::shared_ptr<GlimTextureBinding>& binding,
                                   std::function<void(bool)> onBound) {
    // A loader supplies a finished GPU texture, while other sources are first drawn into a bitmap.
    // Both callbacks hold the page weakly, so pending work doesn't keep it alive, but hold the
    // binding itself so that Live can still be read.
    if (auto* loader = TextureSource_.as<std::shared_ptr<TextureLoader>>()) {
        std::weak_ptr<GlimTexturePage> weak = weak_from_this();
        (*loader)->bind(*stage.Context, [weak, binding, onBound](std::shared_ptr<platform::gpu::Texture> tex) {
            if (!binding->Live) {
                platform::gpu::release(tex);
                return;
            }
            platform::gpu::release(binding->MyTexture);
            binding->MyTexture = tex;
            // No bitmap passes through here, so findings from earlier pixels are cleared.
            if (auto p = weak.lock()) p->findOpaqueCores(nullptr);
            if (onBound) onBound(tex != nullptr);
        });
        return;
    }
    std::weak_ptr<GlimTexturePage> weak = weak_from_this();
    std::weak_ptr<platform::gpu::Context> ctx = stage.Context;
    GlimUtils::anythingToTextureBitmap(
        TextureSource_, SourceBounds, SourceTransparent, PixelScalar,
        [weak, binding, ctx, onBound](std::shared_ptr<platform::Bitmap> bmp) {
            auto page = weak.lock();
            auto context = ctx.lock();
            // A binding released before its pixels came (dispose, context loss) takes nothing.
            if (!page || !binding->Live || !context || context->disposed()) return;
            if (!bmp) {
                if (onBound) onBound(false);
                return;
            }
            page->findOpaqueCores(bmp.get());
            auto tex = context->createTexture(int(page->PixelWidth), int(page->PixelHeight));
            // The page may be larger or smaller than the bitmap, so only the part common to both
            // is copied; the stride still describes the full bitmap row.
            tex->uploadBGRA(bmp->data(), std::min(bmp->width(), int(page->PixelWidth)),
                            std::min(bmp->height(), int(page->PixelHeight)), bmp->stride());
            platform::gpu::release(binding->MyTexture);
            binding->MyTexture = tex;
            if (onBound) onBound(true);
        },
        SourceQuality);
}

// Returns the stage's existing binding if there is one, in which case nothing is uploaded and
// onBound isn't called. A new binding may be returned before its texture has arrived, so callers
// must allow for an empty MyTexture.
std::shared_ptr<GlimTextureBinding> GlimTexturePage::bind(GlimStage& stage, std::function<void(bool)> onBound) {
    auto& slot = Bindings.at(stage.StageID);
    if (slot) return slot;
    if (!stage.Context) return nullptr; // nothing to bind to before the stage is ready
    auto binding = std::make_shared<GlimTextureBinding>();
    buildBuffers(stage, *binding);
    // Stored before the pixels are requested, so a callback that binds the page again finds this
    // binding and doesn't start a second one.
    slot = binding;
    stage.AllTextures[this] = weak_from_this();
    uploadPixels(stage, binding, std::move(onBound));
    return binding;
}

// A negative stageID covers all stages. With rebind the page stays in the stage's registry,
// although its binding is dropped.
void GlimTexturePage::dispose(int stageID, bool rebind) {
    for (int i = 0; i < int(Bindings.size()); ++i) {
        if (stageID >= 0 && i != stageID) continue;
        // A release for good also ends the registration a re-bind left behind.
        if (!rebind)
            if (GlimStage* s = GlimStage::Stages[i]) s->AllTextures.erase(this);
        auto b = Bindings[i];
        if (!b) continue;
        // Cleared first of all, so pixels still on their way are refused and don't bring the
        // released binding back to life.
        b->Live = false;
        // Released but kept: an image still holding the binding finds the page gone.
        if (b->MyTexture) b->MyTexture->dispose();
        if (b->Indexes) b->Indexes->dispose();
        if (b->Vertexes) b->Vertexes->dispose();
        Bindings[i].reset();
    }
}

void GlimTexturePage::setPremultiplied(bool premultiplied) {
    // Premultiplied colour already contains its alpha. Using SourceAlpha would apply it twice:
    // white at half alpha is stored as 0.5 and would add only 0.25.
    BlendSource = premultiplied ? platform::gpu::BlendFactor::One : platform::gpu::BlendFactor::SourceAlpha;
}

// Replaces the power-of-two page size by the exact one, rounded up and held between 1 and 2048.
// Buffers that are already built hold copies of the old coordinates, so this belongs before the
// first bind or before a rebuild.
void GlimTexturePage::fitToPixels() {
    auto side = [](double n) { return unsigned(std::clamp(std::ceil(n), 1.0, 2048.0)); };
    PixelWidth = side(SourceBounds.width * PixelScalar);
    PixelHeight = side(SourceBounds.height * PixelScalar);
    auto refit = [this](GlimTexture& t) {
        // Pixel positions stay and only the divisor changes: pixel 64 is at 0.125 on a page 512
        // wide, but at 0.2 on one 320 wide.
        t.MinU = double(t.PixelX) / PixelWidth;
        t.MinV = double(t.PixelY) / PixelHeight;
        t.MaxU = double(t.PixelX + t.PixelWidth) / PixelWidth;
        t.MaxV = double(t.PixelY + t.PixelHeight) / PixelHeight;
    };
    for (auto& [name, t] : Textures) refit(*t);
    for (auto& t : Replaced) refit(*t);
}

// Draws the source again and overwrites the textures that exist. Quads aren't rebuilt and no
// texture is created, so stages still waiting for their first pixels are skipped.
void GlimTexturePage::updateContents(std::function<void(bool)> onUpdated) {
    std::weak_ptr<GlimTexturePage> weak = weak_from_this();
    GlimUtils::anythingToTextureBitmap(
        TextureSource_, SourceBounds, SourceTransparent, PixelScalar,
        [weak, onUpdated](std::shared_ptr<platform::Bitmap> bmp) {
            auto page = weak.lock();
            if (!page) return;
            if (!bmp) {
                if (onUpdated) onUpdated(false);
                return;
            }
            page->findOpaqueCores(bmp.get());
            for (auto& b : page->Bindings) {
                if (!b || !b->Live) continue;
                if (!b->MyTexture || !b->MyTexture->alive()) continue;
                b->MyTexture->uploadBGRA(bmp->data(), std::min(bmp->width(), int(page->PixelWidth)),
                                         std::min(bmp->height(), int(page->PixelHeight)), bmp->stride());
            }
            if (onUpdated) onUpdated(true);
        },
        SourceQuality);
}

// Rebuilds the quads as well as the pixels, which is what textures added since the bind need.
// Buffers are replaced at once, the pixels when they arrive.
void GlimTexturePage::updateContentsAndRebind(std::function<void(bool)> onUpdated) {
    bool any = false;
    for (unsigned i = 0; i < Bindings.size(); ++i) {
        auto b = Bindings[i];
        GlimStage* stage = GlimStage::Stages[i];
        if (!b || !stage || !stage->Context) continue;
        buildBuffers(*stage, *b);
        any = true;
        // A loader makes a separate texture for each stage, so onUpdated goes along with each
        // stage's request.
        if (TextureSource_.as<std::shared_ptr<TextureLoader>>()) uploadPixels(*stage, b, onUpdated);
    }
    // With no bound stage there is nothing to refresh, and onUpdated isn't called.
    if (!any) return;
    if (TextureSource_.as<std::shared_ptr<TextureLoader>>()) return;
    // One bitmap for every stage; a binding still waiting for its first pixels gets a texture now.
    std::weak_ptr<GlimTexturePage> weak = weak_from_this();
    GlimUtils::anythingToTextureBitmap(
        TextureSource_, SourceBounds, SourceTransparent, PixelScalar,
        [weak, onUpdated](std::shared_ptr<platform::Bitmap> bmp) {
            auto page = weak.lock();
            if (!page) return;
            if (!bmp) {
                if (onUpdated) onUpdated(false);
                return;
            }
            page->findOpaqueCores(bmp.get());
            for (unsigned i = 0; i < page->Bindings.size(); ++i) {
                auto& b = page->Bindings[i];
                GlimStage* stage = GlimStage::Stages[i];
                if (!b || !b->Live || !stage || !stage->Context) continue;
                if (!b->MyTexture || !b->MyTexture->alive())
                    b->MyTexture = stage->Context->createTexture(int(page->PixelWidth), int(page->PixelHeight));
                b->MyTexture->uploadBGRA(bmp->data(), std::min(bmp->width(), int(page->PixelWidth)),
                                         std::min(bmp->height(), int(page->PixelHeight)), bmp->stride());
            }
            if (onUpdated) onUpdated(true);
        },
        SourceQuality);
}

// Copies the caller's pixels straight into each stage's live texture, without drawing the source.
// It returns false for unusable input and also while no stage has a texture yet, since it creates
// none.
bool GlimTexturePage::streamPixels(const std::uint8_t* pixels, int width, int height, int stride) {
    if (!pixels || width <= 0 || height <= 0) return false;
    bool any = false;
    for (auto& b : Bindings) {
        if (!b || !b->Live || !b->MyTexture || !b->MyTexture->alive()) continue;
        b->MyTexture->uploadBGRA(pixels, std::min(width, int(PixelWidth)), std::min(height, int(PixelHeight)), stride);
        any = true;
    }
    return any;
}

} // namespace glim
