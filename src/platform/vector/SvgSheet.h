// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A sheet: one SVG document whose top-level <g id="NAME"> elements are named parts.
// A part's registration point is its data-origin="X Y" (document units, default 0 0).
// Invisible <rect data-text-field="FIELD" …> elements inside a part are text
// placeholders: they are taken out of the drawing and become text fields of the part
// (box, data-font, data-size, data-color, data-align, data-bold, data-italic,
// data-multiline, data-text). assets/art/README.md describes the marking for artists.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "platform/Result.h"
#include "platform/vector/Draw.h"
#include "platform/vector/Group.h"
#include "platform/vector/SvgDocument.h"
#include "platform/vector/TextField.h"
#include "platform/vector/TextFormat.h"

namespace platform::vector {

struct TextPlaceholder {
    std::string name;
    Rect box; // in the part's space (the document box less the origin)
    TextFormat format;
    bool multiline = false;
    std::string text;
};

struct SheetPart {
    std::string name;
    double originX = 0, originY = 0;
    std::vector<TextPlaceholder> fields;
};

class SvgSheet {
public:
    // Parts nested deeper than this are refused (the SVG renderer stops far earlier).
    static constexpr std::size_t MAX_DEPTH = 256;

    static Result<std::shared_ptr<SvgSheet>> fromBytes(std::string_view bytes);
    static Result<std::shared_ptr<SvgSheet>> fromFile(const std::string& path);

    // In document order.
    const std::vector<SheetPart>& parts() const { return parts_; }
    const SheetPart* part(std::string_view name) const;
    // The document without its placeholders.
    const std::shared_ptr<SvgDocument>& document() const { return document_; }

    // A new group named after the part: its drawing (an SvgPicture with the part's
    // origin at 0, 0) and then one TextField per placeholder. Null for an unknown name.
    std::shared_ptr<Group> makePart(std::string_view name) const;
    // A part (with its text fields as the sheet has them) drawn at a scale into a bitmap
    // just big enough for it; the Raster's origin is where the registration point lands.
    // To set texts first: makePart, ZuvoUtil::setText on its fields, then rasterize().
    std::optional<Raster> renderPart(std::string_view name, double scale, Quality quality = Quality::High) const;
    // A group of every part, each placed at its origin (so it looks like the document).
    std::shared_ptr<Group> makeSheet() const;
    // A text field set up from a placeholder.
    static std::shared_ptr<TextField> makeTextField(const TextPlaceholder& placeholder);

private:
    std::shared_ptr<SvgDocument> document_;
    std::vector<SheetPart> parts_;
};

} // namespace platform::vector
