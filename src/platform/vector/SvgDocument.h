// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A parsed SVG document (librsvg), shared by every picture node that shows it or one of
// its elements. Coordinates are the document's user units: its viewBox, or its width and
// height in pixels when it has no viewBox. Only one thread uses a document at a time.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Result.h"
#include "platform/vector/Rect.h"

typedef struct _cairo cairo_t;
typedef struct _RsvgHandle RsvgHandle;

namespace platform::vector {

class SvgDocument {
public:
    // Failures name what went wrong ("SVG does not parse: …"); external files referenced
    // by the document are never read.
    static Result<std::shared_ptr<SvgDocument>> fromBytes(std::string_view bytes);
    static Result<std::shared_ptr<SvgDocument>> fromFile(const std::string& path);
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // The document's box in user units.
    const Rect& box() const { return box_; }
    bool hasElement(std::string_view id) const;
    // The drawn extent of an element (strokes included) in user units; none when the
    // element is missing or draws nothing.
    std::optional<Rect> elementBounds(std::string_view id) const;

    // Draw in cr's user space, one user unit to one unit of cr.
    void renderDocument(cairo_t* cr) const;
    void renderElement(cairo_t* cr, std::string_view id) const;

private:
    SvgDocument() = default;
    std::optional<Rect> measure(std::string_view id) const;
    RsvgHandle* handle_ = nullptr;
    Rect box_;
    // measuring an element walks the document: each id is measured once
    mutable std::map<std::string, std::optional<Rect>, std::less<>> bounds_;
};

} // namespace platform::vector
