// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/vector/TextField.h"

#include <cairo.h>
#include <cmath>
#include <pango/pangocairo.h>

#include "platform/Ascii.h"
#include "platform/vector/RenderUtil.h"

namespace platform::vector {

// Lays out, measures and draws a box of formatted text with Pango. The text is kept as UTF-8 bytes
// beside a byte offset and a complete format per character, and replaceText keeps the three in
// step. Setters that affect the layout end in invalidate, which drops the cached layout, applies
// auto-sizing and pulls scroll positions back into range; the next measurement or drawing rebuilds
// it through layout(). Metrics, character boxes and drawing read that one layout, and the last two
// apply the same gutter, alignment and scroll offsets.
TextAlign parseTextAlign(const std::string& text) {
    const std::string t = lowerAscii(text);
    if (t == "right") return TextAlign::Right;
    if (t == "center" || t == "centre") return TextAlign::Center;
    if (t == "justify") return TextAlign::Justify;
    return TextAlign::Left;
}

namespace {
const TextFormat& builtinFormat() {
    static const TextFormat f("Times New Roman", 12, 0x000000, false, false, TextAlign::Left);
    return f;
}

// Font metrics must not depend on the device scale: no hinting of metrics.
void setFontOptions(PangoContext* ctx, bool antialias) {
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(o, antialias ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
    pango_cairo_context_set_font_options(ctx, o);
    cairo_font_options_destroy(o);
}

// Alignment is left out because it belongs to the whole field; entries of formats_ never carry
// one.
bool sameFormat(const TextFormat& a, const TextFormat& b) {
    return a.font == b.font && a.size == b.size && a.color == b.color && a.bold == b.bold && a.italic == b.italic;
}

// Keeps the fields both have in common; the rest become unset.
void intersect(TextFormat& acc, const TextFormat& f) {
    if (acc.font != f.font) acc.font.reset();
    if (acc.size != f.size) acc.size.reset();
    if (acc.color != f.color) acc.color.reset();
    if (acc.bold != f.bold) acc.bold.reset();
    if (acc.italic != f.italic) acc.italic.reset();
}
} // namespace

TextField::TextField() : Node(Kind::Text) { defaultFormat_ = builtinFormat(); }

TextField::~TextField() {
    if (layout_) g_object_unref(layout_);
}

std::shared_ptr<TextField> TextField::create(std::string name) {
    auto t = std::make_shared<TextField>();
    t->setName(std::move(name));
    return t;
}

// Lays the set fields of f over the default format, so that font, size, colour, bold and italic
// are all set; layout() dereferences them without checking. A negative or non-finite size becomes
// the built-in 12, not the default format's size.
TextFormat TextField::resolved(const TextFormat& f) const {
    TextFormat r = defaultFormat_;
    r.merge(f);
    r.align.reset();
    if (!r.size || !std::isfinite(*r.size) || *r.size < 0) r.size = builtinFormat().size;
    return r;
}

void TextField::indexText() {
    charStarts_.clear();
    const char* s = text_.c_str();
    // Steps by code point, which needs valid UTF-8; replaceText cleans its input before this runs.
    // "aéb" gives offsets 0, 1, 3, as é takes two bytes.
    for (const char* p = s; *p; p = g_utf8_next_char(p)) charStarts_.push_back(int(p - s));
}

int TextField::byteIndex(int charIndex) const {
    if (charIndex <= 0) return 0;
    if (charIndex >= length()) return int(text_.size());
    return charStarts_[charIndex];
}

void TextField::setText(std::string text) {
    replaceText(0, length(), text);
}

void TextField::appendText(const std::string& text) { replaceText(length(), length(), text); }

void TextField::replaceText(int begin, int end, const std::string& text) {
    begin = std::clamp(begin, 0, length());
    end = std::clamp(end, begin, length());
    // outside text may be any bytes; Pango needs valid UTF-8 without NULs
    gchar* valid = g_utf8_make_valid(text.data(), gssize(text.size()));
    std::string clean(valid);
    g_free(valid);
    // Built with the old offsets, before text_ and charStarts_ change. In "aéb", replacing
    // characters 1 to 2 (end excluded) by "xy" keeps byte 0 and bytes from 3 on, giving "axyb".
    std::string next = text_.substr(0, byteIndex(begin)) + clean + text_.substr(byteIndex(end));
    glong added = g_utf8_strlen(clean.c_str(), -1);
    TextFormat f = resolved({});
    // formats_ must stay as long as charStarts_: one entry goes per character removed and one
    // comes per character added, here 3 - 1 + 2 = 4.
    formats_.erase(formats_.begin() + begin, formats_.begin() + end);
    formats_.insert(formats_.begin() + begin, size_t(added), f);
    text_ = std::move(next);
    indexText();
    selBegin_ = std::min(selBegin_, length());
    selEnd_ = std::min(selEnd_, length());
    invalidate();
}

// Characters already in the text keep their formats; the base font and later insertions follow the
// new default. Alignment is the exception and changes the whole field at once.
void TextField::setDefaultTextFormat(const TextFormat& format) {
    defaultFormat_.merge(format);
    if (format.align) align_ = *format.align;
    invalidate();
}

void TextField::setTextFormat(const TextFormat& format, int begin, int end) {
    if (format.align) align_ = *format.align;
    // A negative begin selects the whole text and overrides end.
    if (begin < 0) begin = 0, end = length();
    if (end < 0) end = length();
    begin = std::clamp(begin, 0, length());
    end = std::clamp(end, begin, length());
    TextFormat f = format;
    f.align.reset();
    for (int i = begin; i < end; ++i) {
        formats_[i].merge(f);
        formats_[i] = resolved(formats_[i]);
    }
    invalidate();
}

TextFormat TextField::getTextFormat(int begin, int end) const {
    if (begin < 0) begin = 0, end = length();
    if (end < 0) end = length();
    begin = std::clamp(begin, 0, length());
    end = std::clamp(end, begin, length());
    TextFormat acc;
    if (begin == end) {
        // An empty range reports the character at begin or, at the end of the text, the default
        // format that appended text would take.
        acc = begin < length() ? formats_[begin] : resolved({});
    } else {
        acc = formats_[begin];
        for (int i = begin + 1; i < end; ++i) intersect(acc, formats_[i]);
    }
    acc.align = align_;
    return acc;
}

void TextField::setWidth(double w) {
    // Non-finite widths become 0, so no NaN reaches the layout. With auto-sizing on and no
    // wrapping, invalidate at once replaces this width by the measured one.
    width_ = std::isfinite(w) ? std::max(0.0, w) : 0;
    invalidate();
}

void TextField::setHeight(double h) {
    height_ = std::isfinite(h) ? std::max(0.0, h) : 0;
    invalidate();
}

void TextField::setAutoSize(AutoSize a) {
    autoSize_ = a;
    invalidate();
}

void TextField::setWordWrap(bool on) {
    wordWrap_ = on;
    invalidate();
}

void TextField::setBackground(bool on, uint32_t rgb) {
    background_ = on;
    backgroundColor_ = rgb & 0xFFFFFF;
    contentChanged();
}

void TextField::setBorder(bool on, uint32_t rgb) {
    border_ = on;
    borderColor_ = rgb & 0xFFFFFF;
    contentChanged();
}

void TextField::invalidate() {
    if (layout_) {
        g_object_unref(layout_);
        layout_ = nullptr;
    }
    // Auto-sizing comes before the scroll limits, which are measured against the new width and
    // height.
    applyAutoSize();
    // measuring needs a new layout: only when a scroll position could now be too far
    if (scrollH_ > 0) scrollH_ = std::clamp(scrollH_, 0, maxScrollH());
    if (scrollV_ > 1) scrollV_ = std::clamp(scrollV_, 1, maxScrollV());
    contentChanged();
}

// Builds the Pango layout on first use and caches it until invalidate drops it. The field owns the
// result: callers must not unref it or hold it across a change of text, format or size.
PangoLayout* TextField::layout() const {
    if (layout_) return layout_;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* ctx = pango_font_map_create_context(map);
    setFontOptions(ctx, layoutAntialiased_);
    layout_ = pango_layout_new(ctx);
    g_object_unref(ctx);
    pango_layout_set_text(layout_, text_.c_str(), int(text_.size()));

    // the default format sets the base font, so an empty text still has a line height
    TextFormat base = resolved({});
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, base.font->c_str());
    // An absolute size is in device units rather than points, so it does not vary with the font
    // map's resolution.
    pango_font_description_set_absolute_size(fd, *base.size * PANGO_SCALE);
    pango_font_description_set_weight(fd, *base.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(fd, *base.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout_, fd);
    pango_font_description_free(fd);

    PangoAttrList* attrs = pango_attr_list_new();
    int i = 0;
    while (i < length()) {
        // Neighbouring characters of equal format share one run, i to j-1. Pango wants byte
        // ranges, hence byteIndex on both ends.
        int j = i + 1;
        while (j < length() && sameFormat(formats_[j], formats_[i])) ++j;
        const TextFormat& f = formats_[i];
        guint b = guint(byteIndex(i)), e = guint(byteIndex(j));
        auto add = [&](PangoAttribute* a) {
            a->start_index = b;
            a->end_index = e;
            pango_attr_list_insert(attrs, a);
        };
        add(pango_attr_family_new(f.font->c_str()));
        add(pango_attr_size_new_absolute(int(std::lround(*f.size * PANGO_SCALE))));
        add(pango_attr_weight_new(*f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL));
        add(pango_attr_style_new(*f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL));
        uint32_t c = *f.color;
        // Pango colours have 16 bits a channel; times 257 maps 255 to 65535 and 128 to 32896.
        add(pango_attr_foreground_new(guint16(((c >> 16) & 255) * 257), guint16(((c >> 8) & 255) * 257),
                                      guint16((c & 255) * 257)));
        i = j;
    }
    pango_layout_set_attributes(layout_, attrs);
    pango_attr_list_unref(attrs);

    bool wrap = wordWrap_;
    if (wrap) {
        // Width 100 leaves 96 inside the gutters, which is 98304 in Pango units. A word longer
        // than a line is broken between characters.
        pango_layout_set_width(layout_, int(innerWidth() * PANGO_SCALE));
        pango_layout_set_wrap(layout_, PANGO_WRAP_WORD_CHAR);
    } else {
        // Without a width Pango aligns lines only against each other; alignOffset then places the
        // block in the box.
        pango_layout_set_width(layout_, -1);
    }
    PangoAlignment pa = align_ == TextAlign::Right    ? PANGO_ALIGN_RIGHT
                        : align_ == TextAlign::Center ? PANGO_ALIGN_CENTER
                                                      : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(layout_, pa);
    pango_layout_set_justify(layout_, align_ == TextAlign::Justify && wrap);
    return layout_;
}

void TextField::applyAutoSize() {
    if (autoSize_ == AutoSize::None) return;
    PangoRectangle logical;
    // measure without the box's width when the text does not wrap
    pango_layout_get_extents(layout(), nullptr, &logical);
    double tw = double(logical.width) / PANGO_SCALE, th = double(logical.height) / PANGO_SCALE;
    double newH = std::ceil(th) + 2 * GUTTER;
    if (!wordWrap_) {
        // Rounded up so the text fits inside the gutters: 50.3 wide gives 51 + 4 = 55. From an old
        // width of 100, Center moves x by 22.5 and Right by 45, which in an unscaled field keeps
        // the centre or right edge in place.
        double newW = std::ceil(tw) + 2 * GUTTER;
        double oldW = width_;
        width_ = newW;
        if (autoSize_ == AutoSize::Center) setX(x() + (oldW - newW) / 2);
        else if (autoSize_ == AutoSize::Right) setX(x() + (oldW - newW));
        // the layout depends on the width only when wrapping, so it stays valid
    }
    height_ = newH;
}

double TextField::textWidth() const {
    PangoRectangle logical;
    pango_layout_get_extents(layout(), nullptr, &logical);
    return double(logical.width) / PANGO_SCALE;
}

double TextField::textHeight() const {
    // Pango gives even an empty text one line of height, which auto-sizing uses; this reports 0
    // instead.
    if (text_.empty()) return 0;
    PangoRectangle logical;
    pango_layout_get_extents(layout(), nullptr, &logical);
    return double(logical.height) / PANGO_SCALE;
}

int TextField::numLines() const { return pango_layout_get_line_count(layout()); }

double TextField::lineTop(int line) const {
    PangoLayoutIter* it = pango_layout_get_iter(layout());
    for (int i = 0; i < line && pango_layout_iter_next_line(it);) ++i;
    PangoRectangle r;
    pango_layout_iter_get_line_extents(it, nullptr, &r);
    pango_layout_iter_free(it);
    return double(r.y) / PANGO_SCALE;
}

double TextField::lineBottom(int line) const {
    PangoLayoutIter* it = pango_layout_get_iter(layout());
    for (int i = 0; i < line && pango_layout_iter_next_line(it);) ++i;
    PangoRectangle r;
    pango_layout_iter_get_line_extents(it, nullptr, &r);
    pango_layout_iter_free(it);
    return double(r.y + r.height) / PANGO_SCALE;
}

int TextField::visibleLinesFrom(int scrollV) const {
    int n = numLines();
    int first = std::clamp(scrollV - 1, 0, n - 1);
    double top = lineTop(first), limit = innerHeight() + 0.5; // half a pixel of rounding slack
    int count = 0;
    for (int k = first; k < n; ++k) {
        if (lineBottom(k) - top > limit) break;
        ++count;
    }
    return std::max(1, count);
}

int TextField::maxScrollH() const {
    if (wordWrap_) return 0;
    double over = textWidth() - innerWidth();
    // The small subtraction keeps rounding noise from adding a pixel: an excess of 24.25 gives 25,
    // while 24.0000000001 gives 24.
    return over > 0 ? int(std::ceil(over - 1e-9)) : 0;
}

int TextField::maxScrollV() const {
    int n = numLines();
    double lastBottom = lineBottom(n - 1), limit = innerHeight() + 0.5;
    for (int s = 1; s <= n; ++s)
        if (lastBottom - lineTop(s - 1) <= limit) return s;
    return n;
}


void TextField::setScrollH(int v) {
    scrollH_ = std::clamp(v, 0, maxScrollH());
    contentChanged();
}

void TextField::setScrollV(int v) {
    scrollV_ = std::clamp(v, 1, maxScrollV());
    contentChanged();
}

double TextField::alignOffset() const {
    if (wordWrap_) return 0; // Pango aligns wrapped lines inside the box itself
    // With width 100 and text 60 wide the room is 36, so Right shifts by 36 and Center by 18. Text
    // that overflows starts at the left whatever its alignment, so that scrolling from 0 to
    // maxScrollH reaches all of it.
    double room = innerWidth() - textWidth();
    if (room <= 0) return 0;
    switch (align_) {
    case TextAlign::Right: return room;
    case TextAlign::Center: return room / 2;
    default: return 0;
    }
}

std::optional<Rect> TextField::getCharBoundaries(int index) const {
    if (index < 0 || index >= length()) return std::nullopt;
    char c = text_[size_t(byteIndex(index))];
    // One byte is enough to test: bytes of longer UTF-8 sequences never equal an ASCII line break.
    if (c == '\n' || c == '\r') return std::nullopt;
    PangoRectangle r;
    pango_layout_index_to_pos(layout(), byteIndex(index), &r);
    double x = double(r.x) / PANGO_SCALE, w = double(r.width) / PANGO_SCALE;
    if (w < 0) x += w, w = -w; // right-to-left text
    // The same shift as the translate in renderContent; change both together, or the boxes no
    // longer match the drawn characters.
    double ox = GUTTER + alignOffset() - scrollH_, oy = GUTTER - lineTop(scrollV_ - 1);
    return Rect{x + ox, double(r.y) / PANGO_SCALE + oy, w, double(r.height) / PANGO_SCALE};
}

int TextField::getLineIndexOfChar(int index) const {
    if (index < 0 || index >= length()) return -1;
    int line = 0, xpos = 0;
    pango_layout_index_to_line_x(layout(), byteIndex(index), FALSE, &line, &xpos);
    return line;
}

void TextField::setSelection(int begin, int end) {
    // The ends are not sorted: end is also the caret, which may lie before begin.
    selBegin_ = std::clamp(begin, 0, length());
    selEnd_ = std::clamp(end, 0, length());
}

Rect TextField::contentBounds(const Matrix& m) const { return Rect{0, 0, width_, height_}.transformed(m); }

void TextField::renderContent(cairo_t* cr, const RenderState& state) const {
    bool aa = state.quality != Quality::Low;
    if (aa != layoutAntialiased_) {
        // Set before layout() is called, so a layout built here already has the new mode. A cached
        // one needs its context updated and Pango told of the change.
        layoutAntialiased_ = aa;
        setFontOptions(pango_layout_get_context(layout()), aa);
        pango_layout_context_changed(layout());
    }
    cairo_save(cr);
    if (background_) {
        cairo_rectangle(cr, 0, 0, width_, height_);
        cairo_set_source_rgb(cr, ((backgroundColor_ >> 16) & 255) / 255.0, ((backgroundColor_ >> 8) & 255) / 255.0,
                             (backgroundColor_ & 255) / 255.0);
        cairo_fill(cr);
    }
    // Clips to the full box, gutters included, so scrolled text cannot spill out. The background
    // comes before the translate and the border after the restore, so neither moves with the
    // scroll.
    cairo_rectangle(cr, 0, 0, width_, height_);
    cairo_clip(cr);
    cairo_translate(cr, GUTTER + alignOffset() - scrollH_, GUTTER - lineTop(scrollV_ - 1));
    uint32_t c = *resolved({}).color;
    cairo_set_source_rgb(cr, ((c >> 16) & 255) / 255.0, ((c >> 8) & 255) / 255.0, (c & 255) / 255.0);
    pango_cairo_show_layout(cr, layout());
    cairo_restore(cr);
    if (border_) {
        cairo_save(cr);
        // A line of width 1 is centred on its path: for width 100 the path runs from 0.5 to 99.5
        // and the stroke covers 0 to 100, staying inside the box.
        cairo_rectangle(cr, 0.5, 0.5, std::max(0.0, width_ - 1), std::max(0.0, height_ - 1));
        cairo_set_line_width(cr, 1);
        cairo_set_source_rgb(cr, ((borderColor_ >> 16) & 255) / 255.0, ((borderColor_ >> 8) & 255) / 255.0,
                             (borderColor_ & 255) / 255.0);
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

} // namespace platform::vector
