// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/ZuvoDisplayUtil.h"

#include <cmath>
#include <vector>

#include "zuvo/Dict.h"

namespace zuvo {

using namespace platform::vector;

// Helps with display objects and text fields: carrying nodes in a Value, fitting label text,
// putting texts and pictures in place of tokens, and small drawing and transform jobs. Token
// replacement does the most: it edits the field's text from left to right, reserves spaces for
// each picture, and positions the pictures after the last edit. Its pictures come out of the token
// table through displayObjectOf, so they must have been stored under the type name that
// displayValue uses. clearTextHolder takes such pictures out of their holder again.
Value ZuvoDisplayUtil::displayValue(std::shared_ptr<Node> node) {
    return Value::object(std::move(node), DISPLAY_OBJECT);
}

std::shared_ptr<Node> ZuvoDisplayUtil::displayObjectOf(const Value& v) {
    // The type name is checked before the cast, because a Value may hold an object of another
    // kind.
    if (!v.isObject() || v.asObject().TypeName != DISPLAY_OBJECT) return nullptr;
    return v.objectAs<Node>();
}

void ZuvoDisplayUtil::setText(TextField& field, const std::string& text) {
    // the designer's format of the present text becomes the format of the new one
    TextFormat format = field.getTextFormat();
    field.setDefaultTextFormat(format);
    field.setEmbedFonts(false);
    field.setText(text);
    double size = field.defaultTextFormat().size.value_or(12);
    // Only the size is filled in, and it goes to both the default format and the text already set.
    auto apply = [&](double s) {
        TextFormat f;
        f.size = s;
        field.setDefaultTextFormat(f);
        field.setTextFormat(f);
    };
    int h = field.maxScrollH();
    if (h > 0) {
        double w = field.width();
        // Sideways overflow is settled in one step without the loop below: size 20, width 100 and
        // an overflow of 25 give 20 × 100 / 125 = 16.
        double fitted = std::floor(size * w / (w + h));
        if (fitted > 0) apply(fitted);
        return;
    }
    // The scroll range is read again after every step, and the loop stops before a size of 0 or
    // less is applied.
    while (field.maxScrollV() > 1) {
        size -= 1;
        if (size <= 0) break;
        apply(size);
    }
}

namespace {
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Character index of a byte offset in UTF-8 text.
int charIndexOf(const std::string& s, size_t byte) {
    int n = 0;
    // UTF-8 continuation bytes (10xxxxxx) are not counted, so a two-byte letter adds 1.
    for (size_t i = 0; i < byte && i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) ++n;
    return n;
}

// Byte offset of a character index.
size_t byteOf(const std::string& s, int index) {
    int n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == index) return i;
            ++n;
        }
    }
    // An index at or past the end gives the text's size, from which the token search finds nothing
    // and the scan ends.
    return s.size();
}

const char* HOLDER_NAME = "textfield_token_holder";
} // namespace

// The scan works in character indexes, as the field does, and turns to bytes only for searching.
// Edits happen at or after the scan position, so the indexes stored for earlier pictures stay
// valid.
std::shared_ptr<Node> ZuvoDisplayUtil::replaceTextTokens(const std::shared_ptr<TextField>& field, const Dict& tokens) {
    if (!field) return nullptr;
    std::shared_ptr<Group> holder;
    std::vector<DisplayTokenPos> placed;
    int index = 0; // character index where scanning resumes
    // inserted texts are scanned again; a bound keeps self-referencing tokens finite
    int budget = MAX_TOKEN_REPLACEMENTS;
    while (true) {
        // Read anew each round, since replaceText changes the text and makes byte offsets stale.
        const std::string& text = field->text();
        size_t from = byteOf(text, index);
        size_t start = text.find("${", from);
        if (start == std::string::npos) break;
        size_t p = start + 2;
        while (p < text.size() && isNameChar(text[p])) ++p;
        if (p == start + 2 || p >= text.size() || text[p] != '}') {
            // Only the "$" is passed over, so in "${a${b}" the inner token is still found.
            index = charIndexOf(text, start) + 1;
            continue;
        }
        std::string name = text.substr(start + 2, p - start - 2);
        int first = charIndexOf(text, start), tokenLen = int(p + 1 - start); // tokens are ASCII
        Value v = tokens.get(Value(name));
        // Once the budget is spent, a text value drops through to the picture lookup, gets null
        // and is stepped over like an unknown name.
        if (v.isText() && budget > 0) {
            --budget;
            field->replaceText(first, first + tokenLen, v.asText());
            index = first;
            continue;
        }
        std::shared_ptr<Node> obj = displayObjectOf(v);
        if (!obj) {
            index = first + tokenLen;
            continue;
        }
        if (!holder) {
            Group* parent = field->parent();
            // A field already in a holder from an earlier call keeps it, which avoids nesting
            // holders.
            if (parent && parent->name() == HOLDER_NAME) {
                holder = std::static_pointer_cast<Group>(parent->shared_from_this());
            } else {
                holder = Group::create(HOLDER_NAME);
                if (parent) {
                    // The index is read while the field is still in its parent, so the holder
                    // takes the field's place in the stacking order.
                    int at = parent->getChildIndex(field.get());
                    parent->addChildAt(holder, at);
                }
                holder->addChild(field);
            }
        }
        // One space goes in first to measure its width there. A picture 50 wide with spaces of 4
        // needs ceil(12.5) = 13 spaces, so 12 more are added and the range runs from first to
        // first + 12.
        field->replaceText(first, first + tokenLen, " ");
        Rect bounds = obj->getBounds();
        auto space = field->getCharBoundaries(first);
        double w = space ? space->width : 0;
        int n = w > 0 ? std::max(0, int(std::ceil(bounds.width / w)) - 1) : 0;
        if (n > 0) field->replaceText(first, first, std::string(size_t(n), ' '));
        placed.push_back({obj, bounds, uint32_t(first), uint32_t(first + n)});
        index = first + n + 1;
    }
    if (placed.empty()) return field;
    for (auto& t : placed) {
        auto firstBox = field->getCharBoundaries(int(t.FirstIndex));
        auto lastBox = field->getCharBoundaries(int(t.LastIndex));
        // A picture whose spaces have no box is not added to the holder.
        if (!firstBox || !lastBox) continue;
        double left = firstBox->left() + field->x();
        double bottom = firstBox->bottom() + field->y();
        double span = lastBox->right() - firstBox->left();
        // Centres the picture over its spaces and cancels its bounds offset: left 10, span 52,
        // width 50 and bounds starting at -25 give x = 10 + 1 + 25 = 36, so its visible edge lies
        // at 11.
        t.TokenImage->setX(left + (span - t.TokenBounds.width) / 2 - t.TokenBounds.left());
        t.TokenImage->setY(bottom - t.TokenBounds.bottom());
        holder->addChild(t.TokenImage);
    }
    return holder;
}

void ZuvoDisplayUtil::clearTextHolder(Group& holder) {
    // Runs backwards so that a removal does not shift the children still to be checked.
    for (int i = holder.numChildren() - 1; i >= 0; --i)
        if (holder.getChildAt(i)->kind() != Node::Kind::Text) holder.removeChildAt(i);
}

std::shared_ptr<Shape> ZuvoDisplayUtil::makeCalibrationPoint(double radius, uint32_t color) {
    auto s = Shape::create();
    s->graphics().beginFill(color & 0xFFFFFF, 1);
    s->graphics().drawCircle(0, 0, radius);
    s->graphics().endFill();
    return s;
}

void ZuvoDisplayUtil::drawEllipse(Graphics& drawing, double x, double y, double xradius, double yradius) {
    // Graphics takes the corner and full size: centre (10, 10) with radii 5 and 3 becomes a 10 × 6
    // box at (5, 7).
    drawing.drawEllipse(x - xradius, y - yradius, xradius * 2, yradius * 2);
}

void ZuvoDisplayUtil::precisionRotate(Node& object, double radians) {
    platform::Matrix m = object.matrix();
    double tx = m.tx, ty = m.ty;
    // The position is set aside during the turn; otherwise an object at (10, 0) turned by 90°
    // would swing to (0, 10) around its parent's origin.
    m.tx = m.ty = 0;
    m = m.then(platform::Matrix::rotation(radians));
    m.tx = tx;
    m.ty = ty;
    object.setMatrix(m);
}

void ZuvoDisplayUtil::setCachedDisplay(Node& object, bool cached) {
    object.setCacheAsBitmap(cached);
}

} // namespace zuvo
