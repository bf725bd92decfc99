// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/SvgPicture.h"

#include <cairo.h>

#include "platform/Debug.h"
#include "platform/vector/RenderUtil.h"

namespace platform::vector {

// Shows an SVG document, or one element of it, as a node whose registration point lies at 0, 0.
// load parses a file and hands the result to create, which stores the shared document, the element
// id and the origin. contentBounds and renderContent then pick the same target, the whole document
// for an empty id, and both subtract the origin, so the measured and drawn areas stay aligned.
SvgPicture::SvgPicture() : Node(Kind::Svg) {}

std::shared_ptr<SvgPicture> SvgPicture::create(std::shared_ptr<SvgDocument> document, std::string elementId,
                                               double originX, double originY) {
    auto p = std::make_shared<SvgPicture>();
    p->document_ = std::move(document);
    p->elementId_ = std::move(elementId);
    p->originX_ = originX;
    p->originY_ = originY;
    return p;
}

std::shared_ptr<SvgPicture> SvgPicture::load(const std::string& path, std::string elementId, double originX,
                                             double originY) {
    auto doc = SvgDocument::fromFile(path);
    if (!doc) {
        logLine(LogLevel::Warning, "Cannot load SVG picture " + path + ": " + doc.error());
        // Without a document the picture still keeps its id and origin; contentBounds and
        // renderContent test for null and treat it as empty.
        return create(nullptr, std::move(elementId), originX, originY);
    }
    return create(doc.value(), std::move(elementId), originX, originY);
}

Rect SvgPicture::contentBounds(const Matrix& m) const {
    if (!document_) return {};
    Rect r;
    if (elementId_.empty()) {
        r = document_->box();
    } else if (auto b = document_->elementBounds(elementId_)) {
        r = *b;
    } else {
        return {};
    }
    // The origin is in document units, so it goes first: with origin 10, 5 a box at 30, 25 starts
    // at 20, 20 before m applies.
    r.x -= originX_;
    r.y -= originY_;
    return r.transformed(m);
}

void SvgPicture::renderContent(cairo_t* cr, const RenderState& state) const {
    if (!document_) return;
    cairo_save(cr);
    cairo_translate(cr, -originX_, -originY_);
    if (state.quality == Quality::Low || state.maskArea) {
        // librsvg picks its own antialiasing; low quality and mask areas are made hard-edged
        // by drawing into a bitmap of device pixels and thresholding its alpha
        drawThresholded(cr, state.maskArea, [&](cairo_t* c) {
            if (elementId_.empty()) document_->renderDocument(c);
            else document_->renderElement(c, elementId_);
        });
    } else if (elementId_.empty()) {
        document_->renderDocument(cr);
    } else {
        document_->renderElement(cr, elementId_);
    }
    cairo_restore(cr);
}

} // namespace platform::vector
