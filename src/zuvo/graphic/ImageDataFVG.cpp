// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/graphic/ImageDataFVG.h"

#include <cmath>
#include <limits>

#include "zuvo/Console.h"

namespace zuvo {

using platform::Matrix;
using Kind = GraphicsCommand::Kind;

namespace {

// Puts the stream into little-endian order and gives it its own back, however we leave.
class LittleEndian {
public:
    // The old order is saved in the initializer list, before the body changes it. Guards may nest:
    // readMatrix sets one while readTo holds another, and the inner one puts little-endian back.
    explicit LittleEndian(ByteArray& b) : b_(b), old_(b.endian()) {
        b.setEndian(ByteArray::Endian::LITTLE_ENDIAN_ORDER);
    }
    // Runs during stack unwinding too, so an EOFError leaving readMatrix still restores the order.
    ~LittleEndian() { b_.setEndian(old_); }
    // A copy would restore the order a second time, possibly while the first guard is still
    // needed.
    LittleEndian(const LittleEndian&) = delete;
    LittleEndian& operator=(const LittleEndian&) = delete;

private:
    ByteArray& b_;
    ByteArray::Endian old_;
};

// A file that cannot be followed further.
struct CorruptFVG {
    // Not derived from std::exception, so readFile needs a handler of its own for it; the message
    // is what gets logged there.
    std::string message;
};

const char* CORRUPT = "Corrupt FVG!";

// ---------- reading ----------

class Reader {
public:
    // Sets no byte order itself: the caller must hold a LittleEndian on the stream. The budget is
    // a reference, so what one Reader spends is gone for the next one, as readLibrary needs.
    Reader(ByteArray& in, size_t& budget) : in_(in), budget_(budget) {}

    // What the picture holds in memory is counted against its file's size.
    void charge(size_t bytes) {
        // Compared before subtracting, because an unsigned budget would wrap round to a huge
        // number instead of going below zero.
        if (bytes > budget_)
            throw CorruptFVG{"FVG picture too large for its file of " + std::to_string(in_.length()) + " bytes"};
        budget_ -= bytes;
    }

    // count items of at least minBytes each must fit in what is left
    void expect(size_t count, size_t minBytes) {
        // Meant to run before memory is set aside for a list, so a false count fails early. With
        // counts of 16 bits at most and small minimum sizes, the product cannot overflow. It is a
        // lower bound: longer items can still run out later.
        if (count * minBytes > in_.bytesAvailable()) throw EOFError();
    }
    // Charged after reading, since the length is known only then; the 16-bit length keeps the
    // uncharged excess below 64 KB.
    std::string text() {
        std::string t = in_.readUTF();
        charge(t.size());
        return t;
    }
    // Empty and absent share one form in the file, so a name set to an empty text comes back as
    // unset.
    std::optional<std::string> optText() {
        std::string t = text();
        if (t.empty()) return std::nullopt;
        return t;
    }
    double real() { return in_.readFloat(); }
    std::uint8_t u8() { return in_.readUnsignedByte(); }
    std::uint16_t u16() { return in_.readUnsignedShort(); }
    bool flag() { return in_.readBoolean(); }

    // A value takes 4 bytes in the file and 8 in memory: 100 values need 400 bytes left in the
    // stream and cost 800 of the budget. Both tests come before the vector is allocated.
    std::vector<double> reals() {
        std::uint16_t n = u16();
        expect(n, 4);
        charge(n * sizeof(double));
        std::vector<double> v(n);
        for (auto& x : v) x = real();
        return v;
    }
    // A zero count stands for an unset list, which is also how Writer stores one.
    std::optional<std::vector<double>> optReals() {
        std::vector<double> v = reals();
        if (v.empty()) return std::nullopt;
        return v;
    }

    // Calls itself for child pictures and frames with depth + 1. The outermost picture has depth
    // 0, so depth 64 is still read and 65 is refused, which bounds the recursion. The order of the
    // reads is the file layout and must match Writer::image step for step.
    void image(ImageData& img, int depth) {
        if (depth > ImageDataFVG::MAX_DEPTH)
            throw CorruptFVG{"FVG picture nested too deeply: " + std::to_string(depth)};
        img.Name = optText();
        // The flag keeps a picture without metadata apart from one whose metadata is empty: the
        // second gets a Dict with no entries.
        if (flag()) {
            img.Metadata = Dict::create();
            std::uint16_t n = u16();
            // The smallest entry is an empty name (2 bytes of length) and a kind byte.
            expect(n, 3);
            charge(n * 128); // an entry of the map
            for (int i = 0; i < n; ++i) {
                std::string name = text();
                std::uint8_t kind = u8();
                if (kind == ImageDataFVG::MDT_STRING) {
                    img.Metadata->set(name, text());
                } else if (kind == ImageDataFVG::MDT_VECTOR) {
                    // Declarators are evaluated left to right, so x is read before y. As two
                    // arguments of an ordinary function call, the reads would have no fixed order.
                    double x = real(), y = real();
                    img.Metadata->set(name, ImageData::vectorValue({x, y}));
                }
                // any other kind carries no value
            }
        }
        std::uint16_t entities = u16();
        expect(entities, 1);
        charge(entities * sizeof(ImageEntity));
        for (int i = 0; i < entities; ++i) {
            std::uint8_t kind = u8();
            switch (kind) {
            // Kind 0 uses up a place in the count but adds nothing, so later entities move up by
            // one. Writer emits it for a null child picture.
            case 0:
                break;
            case ImageDataFVG::ET_GRAPHICS_DATA:
                entity(img).emplace_back(commands());
                break;
            case ImageDataFVG::ET_TEXT_DATA:
                entity(img).emplace_back(textData());
                break;
            case ImageDataFVG::ET_IMAGE_DATA: {
                // Charged before the child is created, so a chain of nearly empty pictures is paid
                // for as it grows.
                charge(sizeof(ImageData) + 64);
                auto child = ImageData::create();
                image(*child, depth + 1);
                entity(img).emplace_back(std::move(child));
                break;
            }
            // Records carry no length, so an unknown kind cannot be stepped over and the whole
            // picture is given up.
            default:
                throw CorruptFVG{CORRUPT};
            }
        }
        std::uint16_t frames = u16();
        expect(frames, 6); // the smallest image record: empty name, no flag, two zero counts
        // Without frames the list stays unset rather than empty. The charge covers the frame
        // objects before the first is made; their contents are charged as they are read.
        if (frames > 0) {
            img.Frames.emplace();
            charge(frames * (sizeof(ImageData) + 80));
            for (int i = 0; i < frames; ++i) {
                auto f = ImageData::create();
                image(*f, depth + 1);
                img.Frames->push_back(std::move(f));
            }
        }
    }

    GraphicsCommandList commands() {
        std::uint16_t n = u16();
        // A Null command is a single kind byte, the shortest record there is. Checking and
        // charging come before reserve, so a refused count allocates nothing.
        expect(n, 1);
        charge(n * sizeof(GraphicsCommand));
        GraphicsCommandList list;
        list.reserve(n);
        // Stroke nesting starts from 0 for each command of the list, whatever the depth of the
        // picture that holds it.
        for (int i = 0; i < n; ++i) list.push_back(command(0));
        return list;
    }

    // Reads the kind byte, then exactly the payload that kind has. Reading one byte more or less
    // would shift everything after it, so a case here and its twin in Writer::command must change
    // together.
    GraphicsCommand command(int depth) {
        GraphicsCommand c;
        std::uint8_t kind = u8();
        switch (kind) {
        case ImageDataFVG::IGD_NULL:
            break;
        // These two kinds have no payload in the file. They become an opaque yellow fill, the same
        // one Writer stores in their place.
        case ImageDataFVG::IGD_BITMAP_FILL:
        case ImageDataFVG::IGD_SHADER_FILL:
            c = GraphicsCommand::solidFill(0xFFFF00, 1);
            break;
        case ImageDataFVG::IGD_END_FILL:
            c.kind = Kind::EndFill;
            break;
        case ImageDataFVG::IGD_GRADIENT_FILL: {
            c.kind = Kind::GradientFill;
            c.GradientType = u8();
            c.SpreadMethod = u8();
            c.InterpolationMethod = u8();
            c.FocalPointRatio = real();
            // Has its own LittleEndian guard on the same stream, which restores little-endian on
            // return, so the reads below are unaffected.
            c.GradientMatrix = ImageDataFVG::readMatrix(in_);
            std::uint8_t stops = u8();
            // A stop takes 9 bytes: color 4, alpha 4, ratio 1.
            expect(stops, 9);
            charge(stops * 16);
            // The three lists grow together, so one index describes one stop in all of them.
            for (int s = 0; s < stops; ++s) {
                c.Colors.push_back(in_.readUnsignedInt());
                c.Alphas.push_back(real());
                c.Ratios.push_back(u8());
            }
            break;
        }
        case ImageDataFVG::IGD_PATH: {
            c.kind = Kind::Path;
            c.Winding = u8();
            // The codes and the coordinates have separate counts, because a code may use several
            // numbers or none, as closing a path does.
            std::uint16_t n = u16();
            expect(n, 1);
            charge(n);
            c.Commands.resize(n);
            for (auto& code : c.Commands) code = u8();
            c.Data = reals();
            break;
        }
        case ImageDataFVG::IGD_SOLID_FILL:
            c.kind = Kind::SolidFill;
            c.Color = in_.readUnsignedInt();
            c.Alpha = real();
            break;
        // The depth counts nested strokes. Those at depths 0 to 63 are read; at 64 another kind of
        // fill still passes but a further stroke is corrupt. The test precedes the recursion,
        // which bounds the stack.
        case ImageDataFVG::IGD_STROKE: {
            // a stroke's fill is itself a command record; strokes inside it nest
            if (depth >= ImageDataFVG::MAX_DEPTH) throw CorruptFVG{CORRUPT};
            c.kind = Kind::Stroke;
            c.Thickness = real();
            c.MiterLimit = real();
            c.PixelHinting = flag();
            c.Caps = u8();
            c.Joints = u8();
            c.ScaleMode = u8();
            // Paid before the fill is read, even if it turns out to be Null.
            charge(sizeof(GraphicsCommand) + 16);
            GraphicsCommand fill = command(depth + 1);
            // A Null record means the stroke has no fill; StrokeFill then stays empty, which
            // Writer turns back into a Null record.
            if (fill.kind != Kind::Null) c.StrokeFill = std::make_shared<GraphicsCommand>(std::move(fill));
            break;
        }
        case ImageDataFVG::IGD_TRIANGLE_PATH: {
            c.kind = Kind::TrianglePath;
            c.Culling = u8();
            std::uint16_t n = u16();
            expect(n, 2);
            charge(n * sizeof(int));
            // Indices are optional: a zero count leaves them unset. Otherwise n zeros are made
            // first and then overwritten in place, each widened from 16 bits to int.
            if (n > 0) {
                c.Indices.emplace(n);
                for (auto& i : *c.Indices) i = u16();
            }
            c.UvtData = optReals();
            c.Vertices = optReals();
            break;
        }
        default:
            throw CorruptFVG{CORRUPT};
        }
        return c;
    }

    TextDataFormat format() {
        TextDataFormat f;
        f.Font = text();
        f.Color = in_.readUnsignedInt();
        f.Size = real();
        // Left is the fallback as well as a value: code 0, which Writer gives an alignment it does
        // not know, also lands here.
        switch (u8()) {
        case ImageDataFVG::TA_RIGHT:
            f.Align = "right";
            break;
        case ImageDataFVG::TA_CENTER:
            f.Align = "center";
            break;
        case ImageDataFVG::TA_JUSTIFY:
            f.Align = "justify";
            break;
        default:
            f.Align = "left";
            break;
        }
        // Bold and italic share one code instead of having a bit each. A code outside the four
        // leaves both off.
        std::uint8_t style = u8();
        f.Bold = style == ImageDataFVG::TS_BOLD || style == ImageDataFVG::TS_BOLD_ITALIC;
        f.Italic = style == ImageDataFVG::TS_ITALIC || style == ImageDataFVG::TS_BOLD_ITALIC;
        // NaN marks an unset leading, because 0 is a usable value.
        double leading = real();
        if (!std::isnan(leading)) f.Leading = leading;
        f.BeginIndex = u16();
        f.EndIndex = u16();
        return f;
    }

    // The reads follow the file order, which Writer::textData repeats; a field added to one must
    // be added at the same place in the other.
    TextData textData() {
        TextData t;
        t.Text = text();
        t.X = real();
        t.Y = real();
        t.Width = real();
        t.Height = real();
        t.Alpha = real();
        t.Scale = real();
        t.Embed = flag();
        t.Name = optText();
        t.Transform = ImageDataFVG::readMatrix(in_);
        if (flag()) t.DefaultFormat = format();
        std::uint8_t spans = u8();
        // 20 bytes is a format with an empty font name: 2 for its length, 4 color, 4 size, 1
        // alignment, 1 style, 4 leading and 2 for each index.
        expect(spans, 20);
        charge(spans * sizeof(TextDataFormat));
        for (int i = 0; i < spans; ++i) t.FormatSpans.push_back(format());
        return t;
    }

private:
    // Makes the list at the first real entity, so a picture with none, or with kind 0 records
    // alone, keeps Entities unset.
    static std::vector<ImageEntity>& entity(ImageData& img) {
        if (!img.Entities) img.Entities.emplace();
        return *img.Entities;
    }
    ByteArray& in_;
    size_t& budget_;
};

// Must be called before reading, as it uses the bytes still ahead of the position. Up to 1 MiB of
// input the 16 MiB floor applies; 2 MiB of input gives 32 MiB.
size_t budgetFor(const ByteArray& in) {
    return std::max(ImageDataFVG::MEMORY_FLOOR, in.bytesAvailable() * ImageDataFVG::MEMORY_PER_BYTE);
}

// Reads a version byte and an image record into a fresh picture; none on any failure
// (logged). badVersion tells a bad version apart from a broken record.
std::shared_ptr<ImageData> readFile(ByteArray& in, bool& badVersion, size_t& budget) {
    badVersion = false;
    // Kept for the truncation message. A failed read does not move the stream back to it.
    size_t start = in.position();
    try {
        // Inside the try block, so an empty stream is reported as truncated and not as a bad
        // version. Versions from 1 up are read with the same layout.
        int version = in.readByte();
        if (version < 1) {
            Console::warning("Tried to load bad/incompatible FVG");
            badVersion = true;
            return nullptr;
        }
        // Filled apart from any picture the caller holds, so a failure halfway through leaves
        // nothing half read behind.
        auto img = ImageData::create();
        Reader(in, budget).image(*img, 0);
        return img;
    } catch (const CorruptFVG& e) {
        Console::error(e.message);
    } catch (const EOFError& e) {
        // This handler stands before the general one so that truncation is logged with its
        // position.
        Console::error("Truncated FVG at byte " + std::to_string(in.position()) + " of " + std::to_string(in.length()) +
                       " from " + std::to_string(start));
    } catch (const std::exception& e) {
        Console::error("Error reading FVG: ", e);
    }
    return nullptr;
}

// ---------- writing ----------

class Writer {
public:
    // Appends to the stream in whatever order it has: callers must hold a LittleEndian on it.
    explicit Writer(ByteArray& out) : out_(out) {}

    // A text longer than a 16-bit length allows is cut at a character boundary.
    void text(const std::string& s) {
        // The limit is in bytes, not characters.
        if (s.size() <= 65535) {
            out_.writeUTF(s);
            return;
        }
        // s[n] is the first byte to be dropped. While it is a UTF-8 continuation byte, n moves
        // back to the start of that character, which is then dropped whole: a three-byte character
        // starting at 65534 gives n = 65534.
        size_t n = 65535;
        while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
        Console::error("Text too long for FVG, cut to " + std::to_string(n) +
                       " bytes: " + s.substr(0, n > 40 ? 40 : n));
        out_.writeUTF(std::string_view(s).substr(0, n));
    }
    // Narrowed to 32 bits, so 0.1 comes back as about 0.1000000015.
    void real(double v) { out_.writeFloat(static_cast<float>(v)); }
    void u8(int v) { out_.writeByte(v); }
    void u16(int v) { out_.writeShort(v); }
    void flag(bool v) { out_.writeBoolean(v); }
    // The count a list gets in the file; longer lists are cut (and the cut logged).
    size_t count(size_t n, size_t max, const char* what) {
        if (n <= max) return n;
        Console::error(std::string("Too many ") + what + " for FVG, kept: " + std::to_string(max));
        return max;
    }
    void reals(const std::vector<double>& v, const char* what) {
        // The same n goes into the file and bounds the loop. If they differed, a reader would take
        // the rest of the list for the next field.
        size_t n = count(v.size(), 65535, what);
        u16(int(n));
        for (size_t i = 0; i < n; ++i) real(v[i]);
    }

    void image(const ImageData& img) {
        text(img.Name.value_or(""));
        flag(img.Metadata != nullptr);
        if (img.Metadata) {
            // names in text order
            std::map<std::string, Value> sorted;
            // Sorting makes the bytes independent of the order of the Dict. Keys that turn into
            // the same text fall together here, which is why the count below is taken from sorted
            // and not from Metadata.
            for (const auto& [k, v] : *img.Metadata) sorted[k.toString()] = v;
            size_t n = count(sorted.size(), 65535, "metadata entries");
            u16(int(n));
            for (const auto& [name, value] : sorted) {
                // Stops after n entries when the count was cut: with n = 2, the test sees 2, 1 and
                // then 0 at the third entry.
                if (n-- == 0) break;
                text(name);
                if (value.isText()) {
                    u8(ImageDataFVG::MDT_STRING);
                    text(value.asText());
                } else if (auto v = ImageData::vectorOf(value)) {
                    u8(ImageDataFVG::MDT_VECTOR);
                    real(v->x);
                    real(v->y);
                } else {
                    // The name is already written and counted, so the entry is completed with kind
                    // 0, which Reader takes as having no value.
                    Console::error("Unknown type in metadata: " + value.toString());
                    u8(0);
                }
            }
        }
        size_t ne = img.Entities ? count(img.Entities->size(), 65535, "entities") : 0;
        u16(int(ne));
        for (size_t i = 0; i < ne; ++i) {
            const ImageEntity& e = (*img.Entities)[i];
            if (auto* list = std::get_if<GraphicsCommandList>(&e)) {
                u8(ImageDataFVG::ET_GRAPHICS_DATA);
                commands(*list);
            } else if (auto* t = std::get_if<TextData>(&e)) {
                u8(ImageDataFVG::ET_TEXT_DATA);
                textData(*t);
            } else if (auto* child = std::get_if<std::shared_ptr<ImageData>>(&e); child && *child) {
                u8(ImageDataFVG::ET_IMAGE_DATA);
                image(**child);
            } else {
                // A null child still needs a record, as the count has been written.
                u8(0);
            }
        }
        size_t nf = img.Frames ? count(img.Frames->size(), 65535, "frames") : 0;
        u16(int(nf));
        for (size_t i = 0; i < nf; ++i) {
            const auto& f = (*img.Frames)[i];
            // Frames have no marker for an empty place, so a null one is stored as an empty
            // picture and the later frames keep their numbers.
            image(f ? *f : ImageData());
        }
    }

    void commands(const GraphicsCommandList& list) {
        size_t n = count(list.size(), 65535, "drawing commands");
        u16(int(n));
        for (size_t i = 0; i < n; ++i) command(list[i]);
    }

    void command(const GraphicsCommand& c) {
        switch (c.kind) {
        case Kind::Null:
            u8(ImageDataFVG::IGD_NULL);
            break;
        case Kind::EndFill:
            u8(ImageDataFVG::IGD_END_FILL);
            break;
        case Kind::BitmapFill:
        case Kind::ShaderFill:
            // bitmaps and shaders are not kept: a yellow fill marks where one was
            u8(ImageDataFVG::IGD_SOLID_FILL);
            // Color and opacity must stay equal to what Reader::command gives for the bitmap and
            // shader kinds.
            out_.writeUnsignedInt(0xFFFF00);
            real(1);
            break;
        case Kind::SolidFill:
            u8(ImageDataFVG::IGD_SOLID_FILL);
            out_.writeUnsignedInt(c.Color);
            real(c.Alpha);
            break;
        case Kind::GradientFill: {
            u8(ImageDataFVG::IGD_GRADIENT_FILL);
            u8(c.GradientType);
            u8(c.SpreadMethod);
            u8(c.InterpolationMethod);
            real(c.FocalPointRatio);
            ImageDataFVG::writeMatrix(c.GradientMatrix, out_);
            // The colors decide how many stops there are. A stop without an alpha gets 1.0 and one
            // without a ratio gets 0, since a reader takes all three values per stop; surplus
            // alphas and ratios are left out.
            size_t n = count(c.Colors.size(), 255, "gradient stops");
            u8(int(n));
            for (size_t i = 0; i < n; ++i) {
                out_.writeUnsignedInt(c.Colors[i]);
                real(i < c.Alphas.size() ? c.Alphas[i] : 1.0);
                u8(i < c.Ratios.size() ? c.Ratios[i] : 0);
            }
            break;
        }
        case Kind::Path: {
            u8(ImageDataFVG::IGD_PATH);
            u8(c.Winding);
            size_t n = count(c.Commands.size(), 65535, "path commands");
            u16(int(n));
            for (size_t i = 0; i < n; ++i) u8(c.Commands[i]);
            reals(c.Data, "path coordinates");
            break;
        }
        case Kind::Stroke:
            u8(ImageDataFVG::IGD_STROKE);
            real(c.Thickness);
            real(c.MiterLimit);
            flag(c.PixelHinting);
            u8(c.Caps);
            u8(c.Joints);
            u8(c.ScaleMode);
            // Reader expects a command record after the stroke's fields in every case, so a
            // missing fill is written as Null.
            if (c.StrokeFill)
                command(*c.StrokeFill);
            else
                u8(ImageDataFVG::IGD_NULL);
            break;
        case Kind::TrianglePath: {
            u8(ImageDataFVG::IGD_TRIANGLE_PATH);
            u8(c.Culling);
            // Unset and empty lists are both written as a zero count, and so are the two lists
            // below.
            size_t n = c.Indices ? count(c.Indices->size(), 65535, "triangle indices") : 0;
            u16(int(n));
            for (size_t i = 0; i < n; ++i) u16((*c.Indices)[i]);
            reals(c.UvtData.value_or(std::vector<double>{}), "texture coordinates");
            reals(c.Vertices.value_or(std::vector<double>{}), "triangle vertices");
            break;
        }
        }
    }

    void format(const TextDataFormat& f) {
        text(f.Font);
        out_.writeUnsignedInt(f.Color);
        real(f.Size);
        // A name outside the four becomes 0, which reads back as left.
        u8(f.Align == "left"      ? ImageDataFVG::TA_LEFT
           : f.Align == "right"   ? ImageDataFVG::TA_RIGHT
           : f.Align == "center"  ? ImageDataFVG::TA_CENTER
           : f.Align == "justify" ? ImageDataFVG::TA_JUSTIFY
                                  : 0);
        u8(f.Bold && f.Italic ? ImageDataFVG::TS_BOLD_ITALIC
           : f.Bold           ? ImageDataFVG::TS_BOLD
           : f.Italic         ? ImageDataFVG::TS_ITALIC
                              : ImageDataFVG::TS_NORMAL);
        // an unset leading travels as NaN
        real(f.Leading.value_or(std::numeric_limits<double>::quiet_NaN()));
        // Clamped because the file has 16 bits for an index: -1 becomes 0, and 70000 becomes 65535
        // where plain truncation would give 4464.
        u16(std::clamp(f.BeginIndex, 0, 65535));
        u16(std::clamp(f.EndIndex, 0, 65535));
    }

    void textData(const TextData& t) {
        text(t.Text);
        real(t.X);
        real(t.Y);
        real(t.Width);
        real(t.Height);
        real(t.Alpha);
        real(t.Scale);
        flag(t.Embed);
        text(t.Name.value_or(""));
        ImageDataFVG::writeMatrix(t.Transform, out_);
        flag(t.DefaultFormat.has_value());
        if (t.DefaultFormat) format(*t.DefaultFormat);
        // The count is a single byte, so spans past 255 are dropped.
        size_t n = count(t.FormatSpans.size(), 255, "format spans");
        u8(int(n));
        for (size_t i = 0; i < n; ++i) format(t.FormatSpans[i]);
    }

private:
    ByteArray& out_;
};

// Used for a lone picture and for each entry of a library, which is why readFile can serve both.
// The caller sets the byte order.
void writeFile(const ImageData& img, ByteArray& out) {
    out.writeByte(ImageDataFVG::VERSION);
    Writer(out).image(img);
}

} // namespace

std::shared_ptr<ImageData> ImageDataFVG::read(ByteArray& input) {
    auto img = ImageData::create();
    // The result is not needed: on failure img is still the empty picture just made.
    readTo(input, *img);
    return img;
}

bool ImageDataFVG::readTo(ByteArray& input, ImageData& image) {
    LittleEndian le(input);
    bool badVersion;
    // Taken before the version byte is read, so the whole remaining input counts towards it.
    size_t budget = budgetFor(input);
    auto img = readFile(input, badVersion, budget);
    if (!img) return false;
    // These four fields are moved over only after the whole record has been read. The cache is
    // dropped afterwards, because it belonged to the former content.
    image.Name = std::move(img->Name);
    image.Entities = std::move(img->Entities);
    image.Frames = std::move(img->Frames);
    image.Metadata = std::move(img->Metadata);
    image.clearCache();
    return true;
}

std::map<std::string, std::shared_ptr<ImageData>> ImageDataFVG::readLibrary(ByteArray& input) {
    LittleEndian le(input);
    std::map<std::string, std::shared_ptr<ImageData>> out;
    // One budget for all entries; with a fresh one for each picture, the floor would be granted
    // again and again.
    size_t budget = budgetFor(input); // for the pictures together
    try {
        // The count is signed: zero or a negative number skips the loop and gives an empty
        // library.
        int count = input.readShort();
        for (int i = 0; i < count; ++i) {
            std::string name = input.readUTF();
            bool badVersion;
            auto img = readFile(input, badVersion, budget);
            // the entry's record cannot be skipped without reading it: nothing after it is sound
            if (!img) {
                // Other failures were logged by readFile; this adds the name of the entry, which
                // readFile does not know. Pictures read so far are dropped as well.
                if (badVersion) Console::error("Bad FVG in FVL library: " + name);
                return {};
            }
            // If a name occurs twice, the later picture replaces the earlier one.
            out[name] = std::move(img);
        }
    } catch (const std::exception&) {
        Console::error("Truncated FVL library at byte " + std::to_string(input.position()) + " of " +
                       std::to_string(input.length()));
        return {};
    }
    return out;
}

ByteArray ImageDataFVG::write(const ImageData& image) {
    ByteArray out;
    writeTo(image, out);
    return out;
}

void ImageDataFVG::writeTo(const ImageData& image, ByteArray& output) {
    LittleEndian le(output);
    writeFile(image, output);
}

ByteArray ImageDataFVG::writeLibrary(const std::map<std::string, std::shared_ptr<ImageData>>& library) {
    ByteArray out;
    writeLibraryTo(library, out);
    return out;
}

void ImageDataFVG::writeLibraryTo(const std::map<std::string, std::shared_ptr<ImageData>>& library, ByteArray& output) {
    LittleEndian le(output);
    // 32767 is the largest count that fits the signed 16 bits readLibrary reads: 40000 would come
    // back as -25536 and the library would look empty.
    size_t n = std::min<size_t>(library.size(), 32767);
    if (n < library.size()) Console::error("Too many pictures for an FVL library, kept: " + std::to_string(n));
    output.writeShort(int(n));
    // the map keeps its names in text order
    for (const auto& [name, img] : library) {
        if (n-- == 0) break;
        Writer(output).text(name);
        // A null picture is stored as an empty one, so the number of entries still matches the
        // count written above.
        writeFile(img ? *img : ImageData(), output);
    }
}

std::optional<Matrix> ImageDataFVG::readMatrix(ByteArray& input) {
    // Public and callable on its own, so it cannot rely on the caller having set the order.
    LittleEndian le(input);
    switch (input.readByte()) {
    case MATRIX_FULL: {
        Matrix m;
        m.a = input.readFloat();
        m.b = input.readFloat();
        m.c = input.readFloat();
        m.d = input.readFloat();
        m.tx = input.readFloat();
        m.ty = input.readFloat();
        return m;
    }
    case MATRIX_IDENTITY:
        return Matrix{};
    case MATRIX_TRANSLATION: {
        double tx = input.readFloat();
        double ty = input.readFloat();
        return Matrix::translation(tx, ty);
    }
    // Form 0 means no matrix. An unknown form is taken the same way, with no payload read.
    default:
        return std::nullopt;
    }
}

void ImageDataFVG::writeMatrix(const std::optional<Matrix>& matrix, ByteArray& output) {
    LittleEndian le(output);
    if (!matrix) {
        output.writeByte(MATRIX_NONE);
        return;
    }
    const Matrix& m = *matrix;
    // Picks the shortest form: 1 byte for none or identity, 9 for a translation, 25 for a full
    // matrix. The comparison is exact and made on the doubles, so a value that merely rounds to 1
    // as a float still gets the full form.
    if (m.a == 1 && m.b == 0 && m.c == 0 && m.d == 1) {
        if (m.tx == 0 && m.ty == 0) {
            output.writeByte(MATRIX_IDENTITY);
        } else {
            output.writeByte(MATRIX_TRANSLATION);
            output.writeFloat(float(m.tx));
            output.writeFloat(float(m.ty));
        }
        return;
    }
    output.writeByte(MATRIX_FULL);
    // The braces fix the order a, b, c, d, tx, ty in which readMatrix takes the values back.
    for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty}) output.writeFloat(float(v));
}

} // namespace zuvo
