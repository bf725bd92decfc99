// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A node showing an SVG document, or one element of it by id. Its space is the
// document's user units moved so that the origin (a registration point) sits at 0, 0.
// Bounds: the document's box for a whole document, the element's drawn extent otherwise.
#include "platform/vector/Node.h"
#include "platform/vector/SvgDocument.h"

namespace platform::vector {

class SvgPicture : public Node {
public:
    SvgPicture();
    // document may be null: an empty picture (what a document that failed to parse gives).
    static std::shared_ptr<SvgPicture> create(std::shared_ptr<SvgDocument> document, std::string elementId = {},
                                              double originX = 0, double originY = 0);

    // The file's whole document, or one element of it. A file that cannot be read or
    // does not parse is logged and gives an empty picture (never null).
    static std::shared_ptr<SvgPicture> load(const std::string& path, std::string elementId = {},
                                            double originX = 0, double originY = 0);

    const std::shared_ptr<SvgDocument>& document() const { return document_; }
    const std::string& elementId() const { return elementId_; }
    double originX() const { return originX_; }
    double originY() const { return originY_; }

protected:
    Rect contentBounds(const Matrix& m) const override;
    void renderContent(cairo_t* cr, const RenderState& state) const override;

private:
    std::shared_ptr<SvgDocument> document_;
    std::string elementId_;
    double originX_ = 0, originY_ = 0;
};

} // namespace platform::vector
