// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/ImageDataSvg.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "platform/vector/PathCode.h"
#include "platform/vector/SvgDocument.h"
#include "zuvo/Console.h"

namespace zuvo {

using platform::Matrix;
using platform::vector::PathCode;

namespace {

// Cairo hands over its output in pieces, possibly many, so this appends. The data has no
// terminating zero, hence the length. The closure must be the std::string given when the surface
// was created, and it must outlive the surface.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Numbers of an attribute or path, in order (separators: spaces, commas).
class Numbers {
public:
    // Keeps a pointer into the text, which must end in a zero and outlive this object.
    explicit Numbers(const char* s) : p_(s) {}
    bool next(double& v) {
        while (*p_ && (std::isspace(static_cast<unsigned char>(*p_)) || *p_ == ',')) ++p_;
        // At the end of the text v is left as it was.
        if (!*p_) return false;
        char* end = nullptr;
        v = std::strtod(p_, &end);
        // strtod leaves end at the start when there is no number. The position then stays on the
        // character in the way, so the caller can look at it through at().
        if (end == p_) return false;
        // Reading goes on right where the number stopped, so "10-5" gives 10 and then -5 without a
        // separator.
        p_ = end;
        return true;
    }
    const char* at() const { return p_; }
    // Steps over one character without looking at it; the caller must know that the end has not
    // been reached.
    void skip() { ++p_; }

private:
    const char* p_;
};

// Takes the functions from left to right and puts each in front of the matrix so far.
// "translate(10,0) scale(2)" thus moves the point (1,0) first to (2,0) and then to (12,0). A null
// or empty text gives the identity.
Matrix parseTransform(const char* t) {
    Matrix out;
    if (!t || !*t) return out;
    std::string s = t;
    size_t at = 0;
    while ((at = s.find('(', at)) != std::string::npos) {
        // The name is what stands between the last space and the bracket; leading characters that
        // are not letters are then removed.
        size_t start = s.rfind(' ', at);
        std::string name =
            s.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
        while (!name.empty() && !std::isalpha(static_cast<unsigned char>(name[0]))) name.erase(0, 1);
        size_t close = s.find(')', at);
        // An unclosed bracket ends the reading; the functions before it still count.
        if (close == std::string::npos) break;
        std::string args = s.substr(at + 1, close - at - 1);
        Numbers n(args.c_str());
        std::vector<double> v;
        double x;
        while (n.next(x)) v.push_back(x);
        // Stays the identity, and so has no effect, for a name not handled below or a number of
        // arguments that does not fit.
        Matrix m;
        if (name == "matrix" && v.size() == 6)
            m = {v[0], v[1], v[2], v[3], v[4], v[5]};
        else if (name == "translate" && !v.empty())
            m = Matrix::translation(v[0], v.size() > 1 ? v[1] : 0);
        else if (name == "scale" && !v.empty())
            m = Matrix::scaling(v[0], v.size() > 1 ? v[1] : v[0]);
        // the rightmost transform applies first
        out = m.then(out);
        // Continues from the closing bracket, or the search would find the same opening one again.
        at = close;
    }
    return out;
}

// Attributes go in first and the style text after them, so a declaration there overrides the
// attribute of the same name, as in CSS. The attribute list has no stop properties; paint reads
// those attributes itself.
std::map<std::string, std::string> styleOf(const pugi::xml_node& n) {
    std::map<std::string, std::string> st;
    for (const char* a : {"fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity",
                          "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "opacity"})
        if (auto attr = n.attribute(a)) st[a] = attr.value();
    std::stringstream ss(n.attribute("style").value());
    std::string item;
    while (std::getline(ss, item, ';')) {
        size_t colon = item.find(':');
        // Skips the empty piece after a final semicolon, among others.
        if (colon == std::string::npos) continue;
        auto trim = [](std::string s) {
            size_t a = s.find_first_not_of(" \t\n"), b = s.find_last_not_of(" \t\n");
            return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
        };
        st[trim(item.substr(0, colon))] = trim(item.substr(colon + 1));
    }
    return st;
}

// "rgb(50%,20%,10%)", "rgb(128,51,25)", "#rrggbb"; false for anything else ("none", urls).
bool parseColor(const std::string& s, uint32_t& rgb) {
    if (s.rfind("rgb(", 0) == 0) {
        // One percent sign makes all three values percentages.
        bool percent = s.find('%') != std::string::npos;
        std::string inner = s.substr(4);
        // Numbers passes over spaces and commas but stops at other characters, so the signs and
        // the bracket are blanked first.
        for (char& c : inner)
            if (c == '%' || c == ')') c = ' ';
        Numbers n(inner.c_str());
        double v[3];
        for (double& x : v)
            if (!n.next(x)) return false;
        // Set only after three numbers have been read, so rgb keeps its value when the result is
        // false.
        rgb = 0;
        for (double x : v) {
            // 20% becomes 51 and 100% becomes 255. Clamping keeps an excessive value from spilling
            // into the next channel; the shifts put the first value highest, so rgb(128,51,25)
            // gives 0x803319.
            int c = int(std::lround(percent ? x * 2.55 : x));
            rgb = (rgb << 8) | uint32_t(std::clamp(c, 0, 255));
        }
        return true;
    }
    if (s.size() == 7 && s[0] == '#') {
        rgb = uint32_t(std::strtoul(s.c_str() + 1, nullptr, 16));
        return true;
    }
    return false;
}

double number(const std::map<std::string, std::string>& st, const char* key, double dflt) {
    auto it = st.find(key);
    if (it == st.end()) return dflt;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    // Text after the number is ignored, so "2px" gives 2; a value with no number at all gives the
    // default.
    return end == it->second.c_str() ? dflt : v;
}

class Converter {
public:
    // Ids are collected before the walk, so a reference may come ahead of its target. The nodes
    // stored are handles into doc, which must outlive this object. If an id occurs twice, the
    // later element wins.
    Converter(const pugi::xml_document& doc, ImageData& img, ImageDataSvg::Report& report)
        : img_(img), report_(report) {
        // gradients by id, wherever they are
        for (pugi::xpath_node x : doc.select_nodes("//*[@id]")) ids_[x.node().attribute("id").value()] = x.node();
    }

    // m takes the coordinates of n's children to the document's user units. A child's own
    // transform is applied first and m after it, and the product is passed down.
    void walk(const pugi::xml_node& n, const Matrix& m) {
        for (pugi::xml_node c : n.children()) {
            if (c.type() != pugi::node_element) continue;
            std::string name = c.name();
            Matrix cm = parseTransform(c.attribute("transform").value()).then(m);
            // These are not drawn where they stand and are not counted as skipped; those with an
            // id can still be reached through use or a url.
            if (name == "defs" || name == "clipPath" || name == "mask" || name == "filter" || name == "symbol" ||
                name == "linearGradient" || name == "radialGradient" || name == "pattern" || name == "title" ||
                name == "metadata") {
                continue;
            }
            if (c.attribute("clip-path") || c.attribute("mask")) ++report_.skipped; // drawn without it
            if (name == "g" || name == "svg") {
                walk(c, cm);
            } else if (name == "use") {
                std::string href = c.attribute("xlink:href").value();
                if (href.empty()) href = c.attribute("href").value();
                // Drops the leading '#'. A reference too short to hold an id looks up the empty
                // text instead.
                auto it = ids_.find(href.size() > 1 ? href.substr(1) : "");
                // The x and y of a use are an offset inside its own transform, so they are applied
                // before cm.
                Matrix um = Matrix::translation(c.attribute("x").as_double(), c.attribute("y").as_double()).then(cm);
                // The limit ends references that lead back to themselves, such as a group
                // containing a use of that same group; the use that exceeds it is counted as
                // skipped.
                if (it != ids_.end() && depth_ < 16) {
                    ++depth_;
                    // walk looks at the children of the node it gets, so a path as target would
                    // draw nothing there and goes to shape directly.
                    if (std::string(it->second.name()) == "path")
                        shape(it->second, um, pathOf(it->second));
                    else
                        walk(it->second, um);
                    --depth_;
                } else {
                    ++report_.skipped;
                }
            } else if (name == "path") {
                shape(c, cm, pathOf(c));
            } else if (name == "rect") {
                double x = c.attribute("x").as_double(), y = c.attribute("y").as_double(),
                       w = c.attribute("width").as_double(), h = c.attribute("height").as_double();
                // The move and the three lines take one corner each, 8 numbers in all; closing
                // takes none and supplies the fourth side.
                GraphicsCommand p = GraphicsCommand::path(
                    {PathCode::MOVE_TO, PathCode::LINE_TO, PathCode::LINE_TO, PathCode::LINE_TO, PathCode::CLOSE_PATH},
                    {x, y, x + w, y, x + w, y + h, x, y + h});
                shape(c, cm, p);
            } else {
                ++report_.skipped;
            }
        }
    }

private:
    // Turns the d attribute into codes and a flat list of coordinates. "M 0 0 10 0 L 10 10 Z"
    // gives a move, two lines and a close with 6 numbers. A missing attribute gives an empty path,
    // which shape ignores.
    static GraphicsCommand pathOf(const pugi::xml_node& n) {
        GraphicsCommand p;
        p.kind = GraphicsCommand::Kind::Path;
        Numbers s(n.attribute("d").value());
        char op = 0;
        for (;;) {
            // Looks ahead without moving s, because whether a letter or a number follows decides
            // what to do.
            const char* at = s.at();
            while (*at && (std::isspace(static_cast<unsigned char>(*at)) || *at == ',')) ++at;
            if (!*at) break;
            if (std::isalpha(static_cast<unsigned char>(*at))) {
                op = *at;
                while (s.at() != at) s.skip();
                s.skip();
                // Closing has no coordinates, so it is added at once; the other codes wait until
                // their numbers are there.
                if (op == 'Z' || op == 'z') p.Commands.push_back(PathCode::CLOSE_PATH);
                continue;
            }
            int count = op == 'M' || op == 'L' ? 2 : op == 'C' ? 6 : op == 'Q' ? 4 : 0;
            if (count == 0) break; // relative or other commands are not in Cairo's output
            double v[6];
            // A group cut short ends the path. Its code has not been added yet, so codes and
            // coordinates stay in step.
            for (int i = 0; i < count; ++i)
                if (!s.next(v[i])) return p;
            p.Commands.push_back(op == 'M'   ? PathCode::MOVE_TO
                                 : op == 'L' ? PathCode::LINE_TO
                                 : op == 'C' ? PathCode::CUBIC_CURVE_TO
                                             : PathCode::CURVE_TO);
            p.Data.insert(p.Data.end(), v, v + count);
            if (op == 'M') op = 'L'; // further pairs after a move are lines
        }
        return p;
    }

    // Turns a color or a gradient reference into a fill command. On false, out is untouched and
    // the caller draws without that paint. m must be the matrix of the shape, since the gradient
    // has to follow it into user units.
    bool paint(const std::string& value, double opacity, const Matrix& m, GraphicsCommand& out) {
        uint32_t rgb;
        if (parseColor(value, rgb)) {
            out = GraphicsCommand::solidFill(rgb, opacity);
            return true;
        }
        if (value.rfind("url(#", 0) != 0) return false;
        // 5 is the length of "url(#", so "url(#g1)" looks up "g1".
        auto it = ids_.find(value.substr(5, value.find(')') - 5));
        if (it == ids_.end()) return false;
        const pugi::xml_node& g = it->second;
        std::string kind = g.name();
        if (kind != "linearGradient" && kind != "radialGradient") return false;
        GraphicsCommand c;
        c.kind = GraphicsCommand::Kind::GradientFill;
        c.SpreadMethod = GraphicsCommand::SM_PAD;
        c.InterpolationMethod = GraphicsCommand::IM_RGB;
        for (pugi::xml_node s : g.children("stop")) {
            auto st = styleOf(s);
            // Black is what remains when the stop's color cannot be read.
            uint32_t col = 0;
            parseColor(st.count("stop-color") ? st["stop-color"] : s.attribute("stop-color").value(), col);
            c.Colors.push_back(col);
            // A style declaration goes before the attribute, and 1 is the default. The shape's
            // opacity is multiplied in because the gradient command has no opacity of its own: 0.5
            // on both gives 0.25.
            c.Alphas.push_back(number(st, "stop-opacity", s.attribute("stop-opacity").as_double(1)) * opacity);
            // An offset from 0 to 1 is spread over 0 to 255: 0.5 gives 128.
            c.Ratios.push_back(uint8_t(std::clamp(std::lround(s.attribute("offset").as_double() * 255), 0L, 255L)));
        }
        Matrix gm = parseTransform(g.attribute("gradientTransform").value()).then(m);
        const double H = GraphicsCommand::GRADIENT_HALF;
        if (kind == "linearGradient") {
            c.GradientType = GraphicsCommand::GT_LINEAR;
            double x1, y1, x2, y2;
            gm.apply(g.attribute("x1").as_double(), g.attribute("y1").as_double(), x1, y1);
            gm.apply(g.attribute("x2").as_double(1), g.attribute("y2").as_double(), x2, y2);
            // Maps x = -H to the first end and x = H to the second. With ends (0,0) and (100,0),
            // dx is 50/H and the center is (50,0). The second axis is the first turned by a right
            // angle, with equal length.
            double dx = (x2 - x1) / (2 * H), dy = (y2 - y1) / (2 * H);
            c.GradientMatrix = Matrix{dx, dy, -dy, dx, (x1 + x2) / 2, (y1 + y2) / 2};
        } else {
            c.GradientType = GraphicsCommand::GT_RADIAL;
            double cx = g.attribute("cx").as_double(0.5), cy = g.attribute("cy").as_double(0.5),
                   r = g.attribute("r").as_double(0.5);
            // Without fx the focus is at the center and the ratio below is 0. With cx = 50, r = 40
            // and fx = 70 it is 0.5.
            double fx = g.attribute("fx").as_double(cx);
            // the picture's gradient box: a circle of radius r round (cx, cy), then the transforms
            c.GradientMatrix = Matrix{r / H, 0, 0, r / H, cx, cy}.then(gm);
            c.FocalPointRatio = r != 0 ? std::clamp((fx - cx) / r, -1.0, 1.0) : 0;
        }
        out = c;
        return true;
    }

    // Adds one list to the picture: stroke, fill, path, end of fill. The styles come first so that
    // they are set when the path is drawn. The path is taken by value because it is transformed
    // here.
    void shape(const pugi::xml_node& n, const Matrix& m, GraphicsCommand path) {
        if (path.Commands.empty()) return;
        auto st = styleOf(n);
        double opacity = number(st, "opacity", 1);
        // Indexing the map adds an empty entry for a missing key, which then counts as the
        // non-zero rule.
        path.Winding = st["fill-rule"] == "evenodd" ? GraphicsCommand::GPW_EVEN_ODD : GraphicsCommand::GPW_NON_ZERO;
        GraphicsCommandList list;
        std::string stroke = st.count("stroke") ? st["stroke"] : "none";
        GraphicsCommand strokeFill;
        if (stroke != "none" && paint(stroke, number(st, "stroke-opacity", 1) * opacity, m, strokeFill)) {
            // The line width is one number, so it gets the square root of the area scale: a
            // transform that stretches by 2 and by 8 widens a line by 4.
            double scale = std::sqrt(std::abs(m.a * m.d - m.b * m.c));
            std::string cap = st["stroke-linecap"], join = st["stroke-linejoin"];
            list.push_back(GraphicsCommand::stroke(number(st, "stroke-width", 1) * scale, strokeFill,
                                                   cap == "round"    ? GraphicsCommand::CS_ROUND
                                                   : cap == "square" ? GraphicsCommand::CS_SQUARE
                                                                     : GraphicsCommand::CS_NONE,
                                                   join == "round"   ? GraphicsCommand::JS_ROUND
                                                   : join == "bevel" ? GraphicsCommand::JS_BEVEL
                                                                     : GraphicsCommand::JS_MITER,
                                                   number(st, "stroke-miterlimit", 4)));
        } else {
            // A NaN thickness with an empty fill command stands for no line, and it is stated
            // outright in the list.
            list.push_back(GraphicsCommand::stroke(NAN, GraphicsCommand{}));
        }
        // SVG fills a shape in black when no fill is given. parseColor knows no color names, hence
        // the hexadecimal form.
        std::string fill = st.count("fill") ? st["fill"] : "black";
        if (fill == "black") fill = "#000000";
        GraphicsCommand fillCommand;
        bool filled = fill != "none" && paint(fill, number(st, "fill-opacity", 1) * opacity, m, fillCommand);
        if (filled)
            list.push_back(fillCommand);
        else
            list.push_back(GraphicsCommand::endFill());
        // Only the points are moved here; the stroke width and the gradients took m into account
        // above.
        path.transform(m);
        list.push_back(std::move(path));
        // Closes the fill so that it does not run on into the next shape's commands.
        list.push_back(GraphicsCommand::endFill());
        img_.addDrawCommands(list);
        ++report_.paths;
    }

    ImageData& img_;
    ImageDataSvg::Report& report_;
    // Elements by id, for use references and gradient urls.
    std::map<std::string, pugi::xml_node> ids_;
    // How many use references are being followed at the moment.
    int depth_ = 0;
};

} // namespace

// Works in two passes: the document is drawn onto a Cairo SVG surface, and the simpler SVG that
// Cairo writes is then parsed and converted. On failure the result is null and the report is left
// alone.
std::shared_ptr<ImageData> ImageDataSvg::fromSvg(std::string_view svg, Report* report) {
    auto doc = platform::vector::SvgDocument::fromBytes(svg);
    if (!doc) {
        Console::error("SVG cannot be converted: " + doc.error());
        return nullptr;
    }
    const platform::vector::Rect& box = (*doc)->box();
    std::string plain;
    // At least 1 by 1, so an empty box still gives a surface with an area.
    cairo_surface_t* s =
        cairo_svg_surface_create_for_stream(appendTo, &plain, std::max(1.0, box.width), std::max(1.0, box.height));
    cairo_t* cr = cairo_create(s);
    // Puts the corner of the box at the surface's origin. The walk below starts with the opposite
    // shift, so a point at x = box.x is drawn at 0 and comes back to box.x.
    cairo_translate(cr, -box.x, -box.y);
    (*doc)->renderDocument(cr);
    cairo_destroy(cr);
    // Makes Cairo write out what it still holds; plain is complete only after this and must not be
    // parsed before.
    cairo_surface_finish(s);
    cairo_surface_destroy(s);

    pugi::xml_document xml;
    if (!xml.load_buffer(plain.data(), plain.size())) {
        Console::error("SVG cannot be converted: the drawing layer's output does not parse");
        return nullptr;
    }
    auto img = ImageData::create();
    Report r;
    // back from the surface's space to the document's user units
    Converter(xml, *img, r).walk(xml.child("svg"), Matrix::translation(box.x, box.y));
    // The real size of the box, without the minimum of 1 used for the surface.
    img->addMetadata("size", Vector2D(box.width, box.height));
    if (report) *report = r;
    return img;
}

} // namespace zuvo
