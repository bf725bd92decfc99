// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/SvgDocument.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include "platform/Files.h"

namespace platform::vector {

namespace {
// Parses SVG data with librsvg, then measures and draws the whole document or single elements.
// Loading from a file ends in fromBytes(), which settles box_; later calls pass that box as the
// viewport, so measured and drawn coordinates agree. Callers give bare ids, and the '#' librsvg
// expects is added here.
std::string elementRef(std::string_view id) {
    std::string ref(1, '#');
    ref += id;
    return ref;
}
} // namespace

Result<std::shared_ptr<SvgDocument>> SvgDocument::fromBytes(std::string_view bytes) {
    using R = Result<std::shared_ptr<SvgDocument>>;
    if (bytes.empty()) return R::failure("SVG does not parse: no data");
    GError* err = nullptr;
    // no base file: references to other files are refused by librsvg
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), gsize(bytes.size()), &err);
    if (!h) {
        // The message is copied before the error that owns it is freed.
        std::string msg = err ? err->message : "unknown error";
        if (err) g_error_free(err);
        return R::failure("SVG does not parse: " + msg);
    }
    std::shared_ptr<SvgDocument> doc(new SvgDocument());
    // From here the document owns the handle, and its destructor releases it.
    doc->handle_ = h;
    gboolean hasW = false, hasH = false, hasVb = false;
    RsvgLength w{}, hh{};
    RsvgRectangle vb{};
    rsvg_handle_get_intrinsic_dimensions(h, &hasW, &w, &hasH, &hh, &hasVb, &vb);
    double pw = 0, ph = 0;
    // A usable viewBox wins over width and height, and its origin need not be zero.
    if (hasVb && vb.width > 0 && vb.height > 0) {
        doc->box_ = {vb.x, vb.y, vb.width, vb.height};
    } else if (rsvg_handle_get_intrinsic_size_in_pixels(h, &pw, &ph) && pw > 0 && ph > 0) {
        doc->box_ = {0, 0, pw, ph};
    } else {
        // neither: the drawing's own extent from the origin
        RsvgRectangle vp{0, 0, 1000, 1000}, ink{}, logical{};
        // Ink at (10, 20) sized 100 × 50 gives a box of 110 × 70. If this fails too, box_ stays
        // empty: loading still succeeds, but the render methods draw nothing.
        if (rsvg_handle_get_geometry_for_layer(h, nullptr, &vp, &ink, &logical, nullptr) && ink.width > 0)
            doc->box_ = Rect::fromEdges(0, 0, ink.x + ink.width, ink.y + ink.height);
    }
    return doc;
}

Result<std::shared_ptr<SvgDocument>> SvgDocument::fromFile(const std::string& path) {
    auto text = Files::readText(path, Files::TEXT_MAX_BYTES);
    if (!text) return Result<std::shared_ptr<SvgDocument>>::failure("Cannot read SVG file: " + text.error());
    return fromBytes(*text);
}

SvgDocument::~SvgDocument() {
    if (handle_) g_object_unref(handle_);
}

bool SvgDocument::hasElement(std::string_view id) const {
    // An empty id is refused first, as it would leave a bare '#' as the reference.
    return !id.empty() && rsvg_handle_has_sub(handle_, elementRef(id).c_str());
}

std::optional<Rect> SvgDocument::elementBounds(std::string_view id) const {
    if (auto it = bounds_.find(id); it != bounds_.end()) return it->second;
    std::optional<Rect> r = measure(id);
    // A missing or empty element is stored as well, so asking for it again does not repeat the
    // search.
    bounds_.emplace(std::string(id), r);
    return r;
}

std::optional<Rect> SvgDocument::measure(std::string_view id) const {
    if (!hasElement(id)) return std::nullopt;
    RsvgRectangle vp{box_.x, box_.y, box_.width, box_.height}, ink{}, logical{};
    if (!rsvg_handle_get_geometry_for_layer(handle_, elementRef(id).c_str(), &vp, &ink, &logical, nullptr))
        return std::nullopt;
    Rect r{ink.x, ink.y, ink.width, ink.height};
    // An extent without width or height counts as drawing nothing, so a returned box has a
    // positive area.
    if (r.isEmpty()) return std::nullopt;
    return r;
}

void SvgDocument::renderDocument(cairo_t* cr) const {
    if (box_.isEmpty()) return;
    RsvgRectangle vp{box_.x, box_.y, box_.width, box_.height};
    rsvg_handle_render_document(handle_, cr, &vp, nullptr);
}

void SvgDocument::renderElement(cairo_t* cr, std::string_view id) const {
    // Unknown ids are skipped quietly, and an empty box gives no viewport to draw into.
    if (!hasElement(id) || box_.isEmpty()) return;
    RsvgRectangle vp{box_.x, box_.y, box_.width, box_.height};
    rsvg_handle_render_layer(handle_, cr, elementRef(id).c_str(), &vp, nullptr);
}

} // namespace platform::vector
