// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A text field drawn with Pango through fontconfig. Its box is width × height with a
// gutter of GUTTER pixels on every side; text that does not fit can scroll. The metrics
// (textWidth, numLines, maxScrollH, maxScrollV, getCharBoundaries) are what label
// fitting needs. Character indexes count Unicode code points.
#include <algorithm>
#include <optional>
#include <vector>

#include "platform/vector/Node.h"
#include "platform/vector/TextFormat.h"

typedef struct _PangoLayout PangoLayout;

namespace platform::vector {

enum class AutoSize { None, Left, Center, Right };

class TextField : public Node {
public:
    static constexpr double GUTTER = 2;

    TextField();
    ~TextField() override;
    static std::shared_ptr<TextField> create(std::string name = {});

    const std::string& text() const { return text_; }
    // Replaces the text; every character takes the default format.
    void setText(std::string text);
    void appendText(const std::string& text);
    // Replaces characters begin…end-1; the new ones take the default format.
    void replaceText(int begin, int end, const std::string& text);
    int length() const { return int(charStarts_.size()); }

    const TextFormat& defaultTextFormat() const { return defaultFormat_; }
    // Fields left unset keep their value (the built-in default is Times New Roman, 12, black).
    void setDefaultTextFormat(const TextFormat& format);
    // Applies the set fields of format to characters begin…end-1 (begin -1: the whole
    // text; end -1: to the end). Alignment always applies to the whole field.
    void setTextFormat(const TextFormat& format, int begin = -1, int end = -1);
    // The format of characters begin…end-1; fields that differ within the range are unset.
    TextFormat getTextFormat(int begin = -1, int end = -1) const;

    double width() const { return width_; }
    double height() const { return height_; }
    void setWidth(double w);
    void setHeight(double h);
    AutoSize autoSize() const { return autoSize_; }
    void setAutoSize(AutoSize a);
    bool wordWrap() const { return wordWrap_; }
    void setWordWrap(bool on);
    bool multiline() const { return multiline_; }
    void setMultiline(bool on) { multiline_ = on; }
    bool embedFonts() const { return embedFonts_; }
    void setEmbedFonts(bool on) { embedFonts_ = on; } // device fonts are always used
    bool selectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    bool editable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }

    bool background() const { return background_; }
    void setBackground(bool on, uint32_t rgb = 0xFFFFFF);
    bool border() const { return border_; }
    void setBorder(bool on, uint32_t rgb = 0x000000);

    // Metrics, in pixels of the field's own space.
    double textWidth() const;
    double textHeight() const;
    int numLines() const;
    int maxScrollH() const;
    int maxScrollV() const;
    int scrollH() const { return scrollH_; }
    void setScrollH(int v);
    int scrollV() const { return scrollV_; }
    void setScrollV(int v);
    // The box of a character in field coordinates; none outside the text or for a line break.
    std::optional<Rect> getCharBoundaries(int index) const;
    // The line holding a character (0-based), -1 outside the text.
    int getLineIndexOfChar(int index) const;

    // Selection and caret (for input fields).
    int selectionBegin() const { return selBegin_; }
    int selectionEnd() const { return selEnd_; }
    int caretIndex() const { return selEnd_; }
    void setSelection(int begin, int end);

protected:
    Rect contentBounds(const Matrix& m) const override;
    void renderContent(cairo_t* cr, const RenderState& state) const override;

private:
    PangoLayout* layout() const;
    void invalidate();
    void applyAutoSize();
    void indexText();
    int byteIndex(int charIndex) const;
    double alignOffset() const;
    double lineTop(int line) const;
    double lineBottom(int line) const;
    double innerWidth() const { return std::max(0.0, width_ - 2 * GUTTER); }
    double innerHeight() const { return std::max(0.0, height_ - 2 * GUTTER); }
    int visibleLinesFrom(int scrollV) const;
    TextFormat resolved(const TextFormat& f) const;

    std::string text_;
    std::vector<int> charStarts_; // byte offset of each character
    TextFormat defaultFormat_;
    std::vector<TextFormat> formats_; // one per character, every field set
    TextAlign align_ = TextAlign::Left;
    double width_ = 100, height_ = 100;
    AutoSize autoSize_ = AutoSize::None;
    bool wordWrap_ = false, multiline_ = false, embedFonts_ = false, selectable_ = true, editable_ = false;
    bool background_ = false, border_ = false;
    uint32_t backgroundColor_ = 0xFFFFFF, borderColor_ = 0;
    int scrollH_ = 0, scrollV_ = 1;
    int selBegin_ = 0, selEnd_ = 0;
    mutable PangoLayout* layout_ = nullptr;
    mutable bool layoutAntialiased_ = true;
};

} // namespace platform::vector
