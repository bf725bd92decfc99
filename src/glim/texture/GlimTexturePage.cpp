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

double GlimTexturePage::pixelScalarFor(unsigned mode, double density, double preScaledBy) {
    double any = std::min(GlimUtils::ScreenPixelDensity / density, 1.0);
    switch (mode) {
    case SCALE_EVEN:
        return GlimUtils::evenDivisor(any);
    case SCALE_HALF:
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
    if (subtextures) page->addAll(*subtextures);
    return page;
}

std::shared_ptr<GlimTexturePage> GlimTexturePage::fromDisplayObject(const TextureSource& source, bool transparent,
                                                                    std::optional<std::string> quality) {
    std::shared_ptr<platform::vector::Node> instance;
    if (auto* n = source.as<std::shared_ptr<platform::vector::Node>>()) {
        instance = *n;
    } else if (auto* f = source.as<TextureFactory>()) {
        TextureSource made = (*f)();
        if (auto* mn = made.as<std::shared_ptr<platform::vector::Node>>()) instance = *mn;
    }
    if (!instance) {
        zuvo::Console::error("Tried to make texture page from null display object");
        return nullptr;
    }
    auto own = instance->getBounds(instance.get());
    Rectangle bounds = Rectangle::fromEdges(0, 0, own.right(), own.bottom());
    auto page = create(source, bounds, transparent, 1, nullptr, SCALE_ANY);
    if (quality) page->SourceQuality = *quality;
    if (auto* group = dynamic_cast<platform::vector::Group*>(instance.get())) {
        for (auto& child : group->children()) {
            auto b = child->getBounds(group);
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
        Bindings[i]->Live = false;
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
    t->TriangleIndex = int(NumTextures * 6);
    ++NumTextures;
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
    if (entry) Replaced.push_back(entry);
    entry = t;
    return handle(t);
}

void GlimTexturePage::addAll(const SubTextures& subtextures) {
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

void GlimTexturePage::buildBuffers(GlimStage& stage, GlimTextureBinding& binding) {
    platform::gpu::release(binding.Vertexes);
    platform::gpu::release(binding.Indexes);
    if (Capacity <= 0) return;
    std::vector<float> v(std::size_t(Capacity) * 16, 0.f);
    std::vector<std::uint16_t> idx(std::size_t(Capacity) * 6, 0);
    for (auto& [name, t] : Textures) {
        int slot = t->TriangleIndex / 6, base = slot * 4;
        float l = float(t->OffsetX), tp = float(t->OffsetY), r = float(t->OffsetX + double(t->Width)),
              b = float(t->OffsetY + double(t->Height));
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

void GlimTexturePage::findOpaqueCores(const platform::Bitmap* pixels) {
    constexpr int MIN_SIDE = 16; // smaller ones hide too little to be worth looking for
    auto find = [&](GlimTexture& t) {
        t.OpaqueCore.reset();
        if (!pixels) return;
        if (!SourceTransparent) { // every pixel of an opaque page is
            t.OpaqueCore = std::array<int, 4>{t.PixelX, t.PixelY, t.PixelX + t.PixelWidth, t.PixelY + t.PixelHeight};
            return;
        }
        const int x0 = std::max(0, t.PixelX), y0 = std::max(0, t.PixelY);
        const int x1 = std::min({t.PixelX + t.PixelWidth, pixels->width(), int(PixelWidth)});
        const int y1 = std::min({t.PixelY + t.PixelHeight, pixels->height(), int(PixelHeight)});
        if (x1 - x0 < MIN_SIDE || y1 - y0 < MIN_SIDE) return;
        const int cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        auto opaque = [&](int x, int y) { return (pixels->row(y)[x] >> 24) == 0xFF; };
        // From the middle row outwards, the opaque run round the middle column of each row;
        // the best box is the largest one the runs of consecutive rows have in common.
        std::vector<std::pair<int, int>> runs(std::size_t(y1 - y0), {0, 0});
        for (int y = y0; y < y1; ++y) {
            if (!opaque(cx, y)) continue;
            int l = cx, r = cx + 1;
            while (l > x0 && opaque(l - 1, y)) --l;
            while (r < x1 && opaque(r, y)) ++r;
            runs[std::size_t(y - y0)] = {l, r};
        }
        std::int64_t best = 0;
        for (int top = cy; top >= y0; --top) {
            auto [l, r] = runs[std::size_t(top - y0)];
            if (l >= r) break;
            for (int bottom = top + 1; bottom <= y1; ++bottom) {
                const auto& run = runs[std::size_t(bottom - 1 - y0)];
                l = std::max(l, run.first), r = std::min(r, run.second);
                if (l >= r) break;
                const std::int64_t area = std::int64_t(r - l) * (bottom - top);
                if (bottom - 1 >= cy && area > best) {
                    best = area;
                    t.OpaqueCore = std::array<int, 4>{l, top, r, bottom};
                }
            }
        }
        if (t.OpaqueCore) {
            const auto& c = *t.OpaqueCore;
            if (c[2] - c[0] < MIN_SIDE || c[3] - c[1] < MIN_SIDE) t.OpaqueCore.reset();
        }
    };
    for (auto& [name, t] : Textures) find(*t);
    for (auto& t : Replaced) find(*t);
}

void GlimTexturePage::uploadPixels(GlimStage& stage, const std::shared_ptr<GlimTextureBinding>& binding,
                                   std::function<void(bool)> onBound) {
    if (auto* loader = TextureSource_.as<std::shared_ptr<TextureLoader>>()) {
        std::weak_ptr<GlimTexturePage> weak = weak_from_this();
        (*loader)->bind(*stage.Context, [weak, binding, onBound](std::shared_ptr<platform::gpu::Texture> tex) {
            if (!binding->Live) {
                platform::gpu::release(tex);
                return;
            }
            platform::gpu::release(binding->MyTexture);
            binding->MyTexture = tex;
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
            tex->uploadBGRA(bmp->data(), std::min(bmp->width(), int(page->PixelWidth)),
                            std::min(bmp->height(), int(page->PixelHeight)), bmp->stride());
            platform::gpu::release(binding->MyTexture);
            binding->MyTexture = tex;
            if (onBound) onBound(true);
        },
        SourceQuality);
}

std::shared_ptr<GlimTextureBinding> GlimTexturePage::bind(GlimStage& stage, std::function<void(bool)> onBound) {
    auto& slot = Bindings.at(stage.StageID);
    if (slot) return slot;
    if (!stage.Context) return nullptr; // nothing to bind to before the stage is ready
    auto binding = std::make_shared<GlimTextureBinding>();
    buildBuffers(stage, *binding);
    slot = binding;
    stage.AllTextures[this] = weak_from_this();
    uploadPixels(stage, binding, std::move(onBound));
    return binding;
}

void GlimTexturePage::dispose(int stageID, bool rebind) {
    for (int i = 0; i < int(Bindings.size()); ++i) {
        if (stageID >= 0 && i != stageID) continue;
        // A release for good also ends the registration a re-bind left behind.
        if (!rebind)
            if (GlimStage* s = GlimStage::Stages[i]) s->AllTextures.erase(this);
        auto b = Bindings[i];
        if (!b) continue;
        b->Live = false;
        // Released but kept: an image still holding the binding finds the page gone.
        if (b->MyTexture) b->MyTexture->dispose();
        if (b->Indexes) b->Indexes->dispose();
        if (b->Vertexes) b->Vertexes->dispose();
        Bindings[i].reset();
    }
}

void GlimTexturePage::setPremultiplied(bool premultiplied) {
    BlendSource = premultiplied ? platform::gpu::BlendFactor::One : platform::gpu::BlendFactor::SourceAlpha;
}

void GlimTexturePage::fitToPixels() {
    auto side = [](double n) { return unsigned(std::clamp(std::ceil(n), 1.0, 2048.0)); };
    PixelWidth = side(SourceBounds.width * PixelScalar);
    PixelHeight = side(SourceBounds.height * PixelScalar);
    auto refit = [this](GlimTexture& t) {
        t.MinU = double(t.PixelX) / PixelWidth;
        t.MinV = double(t.PixelY) / PixelHeight;
        t.MaxU = double(t.PixelX + t.PixelWidth) / PixelWidth;
        t.MaxV = double(t.PixelY + t.PixelHeight) / PixelHeight;
    };
    for (auto& [name, t] : Textures) refit(*t);
    for (auto& t : Replaced) refit(*t);
}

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

void GlimTexturePage::updateContentsAndRebind(std::function<void(bool)> onUpdated) {
    bool any = false;
    for (unsigned i = 0; i < Bindings.size(); ++i) {
        auto b = Bindings[i];
        GlimStage* stage = GlimStage::Stages[i];
        if (!b || !stage || !stage->Context) continue;
        buildBuffers(*stage, *b);
        any = true;
        if (TextureSource_.as<std::shared_ptr<TextureLoader>>()) uploadPixels(*stage, b, onUpdated);
    }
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
