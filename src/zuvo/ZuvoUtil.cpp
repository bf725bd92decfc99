// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/ZuvoUtil.h"

#include <cmath>
#include <unordered_map>

#include "platform/Random.h"
#include "zuvo/Console.h"

namespace zuvo {

// Every draw comes from the platform's generator, so one --seed makes a whole run repeat.
double ZuvoUtil::random() {
    return platform::random();
}

void ZuvoUtil::seedRandom(std::uint32_t seed) {
    // Seeds the generator that the whole platform shares, so draws made elsewhere through
    // platform::random change as well.
    platform::setRandomSeed(seed);
}

int ZuvoUtil::rand(double max) {
    // floor rounds down for a negative max too, where a bare cast would round towards zero: a draw
    // of 0.25 with max 10 gives 2, with max -10 it gives -3.
    return static_cast<int>(std::floor(random() * max));
}

std::uint32_t ZuvoUtil::randUint(std::uint32_t max) {
    // Answers without taking a draw, so the random sequence does not advance for an empty range,
    // whereas rand(0) uses one up.
    if (max == 0) return 0;
    return static_cast<std::uint32_t>(std::floor(random() * max));
}

double ZuvoUtil::randFloat(double max) {
    return random() * max;
}

int ZuvoUtil::randRange(int min, int max) {
    // Scales the draw to the width of the range and shifts it by min: for 5 to 8 a draw of 0.5
    // gives floor(1.5) + 5 = 6. Equal bounds give min. Reversed bounds count down from min: 8 to 5
    // with the same draw gives 8 - 2 = 6.
    return static_cast<int>(std::floor(random() * (double(max) - double(min)))) + min;
}

double ZuvoUtil::randRangeFloat(double min, double max) {
    return random() * (max - min) + min;
}

bool ZuvoUtil::randBoolean() {
    return random() >= 0.5;
}

std::uint32_t ZuvoUtil::randColor(std::uint32_t color1, std::uint32_t color2) {
    std::uint32_t out = 0;
    // Each of the four bytes, the top one included, is drawn on its own between the matching bytes
    // of the two colours, lowest first. One colour therefore takes four draws, and changing their
    // number or order changes the results of a seeded run. Bytes of 0x10 and 0x20 with a draw of
    // 0.5 give 0x18.
    for (int shift = 0; shift < 32; shift += 8) {
        int a = (color1 >> shift) & 0xFF, b = (color2 >> shift) & 0xFF;
        out |= static_cast<std::uint32_t>(randRange(a, b) & 0xFF) << shift;
    }
    return out;
}

} // namespace zuvo

// ---------------------------------------------------------------- texts and lists

namespace zuvo {

bool ZuvoUtil::startsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool ZuvoUtil::endsWith(const std::string& text, const std::string& suffix) {
    // The size test guards the subtraction, which would wrap around for a suffix longer than the
    // text. An empty suffix matches every text.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

namespace {
// The limit cuts before empty pieces are dropped, so fewer than limit pieces can come back even
// when more text follows: "a,,b" split at commas with limit 2 is cut to "a" and "", and then only
// "a" remains.
std::vector<std::string> keepPieces(std::vector<std::string> pieces, std::size_t limit) {
    if (pieces.size() > limit) pieces.resize(limit);
    std::erase_if(pieces, [](const std::string& s) { return s.empty(); });
    return pieces;
}

// Length of the UTF-8 sequence starting with byte c (1 for stray bytes).
std::size_t utf8Length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    // Bytes from 0xF8 up also reach this test and count as single bytes, since no UTF-8 sequence
    // starts with them.
    if (c >= 0xE0) return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0) return 2;
    return 1;
}
} // namespace

// The text is split completely before the limit is applied, so whatever lies beyond the limit is
// lost rather than left joined to the last piece.
std::vector<std::string> ZuvoUtil::split(const std::string& text, const std::string& delimiter, std::size_t limit) {
    std::vector<std::string> pieces;
    if (delimiter.empty()) {
        // An empty delimiter splits into characters.
        for (std::size_t i = 0; i < text.size();) {
            // A sequence cut off by the end of the text yields the bytes that are left, so i never
            // passes the end.
            std::size_t n = std::min(utf8Length(static_cast<unsigned char>(text[i])), text.size() - i);
            pieces.push_back(text.substr(i, n));
            i += n;
        }
    } else {
        std::size_t start = 0;
        while (true) {
            std::size_t at = text.find(delimiter, start);
            if (at == std::string::npos) {
                // The rest after the last delimiter may be empty, as with "a,b," or an empty text;
                // keepPieces then removes it.
                pieces.push_back(text.substr(start));
                break;
            }
            pieces.push_back(text.substr(start, at - start));
            // The search goes on behind the delimiter, so matches never overlap: "aaa" split at
            // "aa" leaves only "a".
            start = at + delimiter.size();
        }
    }
    return keepPieces(std::move(pieces), limit);
}

std::vector<std::string> ZuvoUtil::split(const std::string& text, const std::regex& delimiter, std::size_t limit) {
    std::vector<std::string> pieces;
    // Index -1 asks for the stretches between matches, so capture groups in the delimiter do not
    // show up as pieces. The default-constructed iterator marks the end.
    std::sregex_token_iterator it(text.begin(), text.end(), delimiter, -1), end;
    for (; it != end; ++it) pieces.push_back(*it);
    return keepPieces(std::move(pieces), limit);
}

namespace {
// A fixed set of characters, independent of the locale, and the same set Value::toNumber trims.
bool isSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}
} // namespace

std::string ZuvoUtil::trim(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isSpace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && isSpace(static_cast<unsigned char>(text[e - 1]))) --e;
    // For an all-blank text b has reached e, and the result is empty.
    return text.substr(b, e - b);
}

std::string ZuvoUtil::replace(const std::string& input, const std::string& find, const std::string& replaceWith) {
    // An empty find would match at start every time without moving it, and the loop would never
    // end.
    if (find.empty()) return input;
    std::string out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = input.find(find, start);
        if (at == std::string::npos) break;
        out.append(input, start, at - start);
        out += replaceWith;
        // Continues in the input behind the match, so inserted text is not searched again:
        // replacing "a" by "aa" in "aa" gives "aaaa" and stops.
        start = at + find.size();
    }
    out.append(input, start, std::string::npos);
    return out;
}

std::string ZuvoUtil::substitute(const std::string& input, std::size_t startIndex, std::size_t length,
                                 const std::string& substitution) {
    // A start past the end is pulled back to the end, which turns the call into an append.
    startIndex = std::min(startIndex, input.size());
    // length is clamped to the input size before it is added, so a huge value such as npos cannot
    // wrap the sum. For "abcdef" with start 2, length 3 and "X", the rest begins at 5 and the
    // result is "abXf".
    std::size_t restAt = std::min(input.size(), startIndex + std::min(length, input.size()));
    return input.substr(0, startIndex) + substitution + input.substr(restAt);
}

std::string ZuvoUtil::minimalEscape(const std::string& text) {
    // Backslashes already in the text stay as they are. The inner replace adds no quotes, so the
    // outer one touches only quotes that came with the text.
    return replace(replace(text, "\n", "\\n"), "\"", "\\\"");
}

// Pads with whole copies of pad, so a longer pad can overshoot: "7" padded with "ab" to length 4
// becomes "abab7". Lengths are counted in bytes, not characters.
std::string ZuvoUtil::leftPadString(const std::string& text, const std::string& pad, std::size_t length) {
    // With an empty pad the text would never grow and the loop would not end.
    if (pad.empty()) return text;
    std::string out = text;
    while (out.size() < length) out = pad + out;
    return out;
}

// Same rules as leftPadString with the copies added behind: "7", "ab" and 4 give "7abab".
std::string ZuvoUtil::rightPadString(const std::string& text, const std::string& pad, std::size_t length) {
    if (pad.empty()) return text;
    std::string out = text;
    while (out.size() < length) out += pad;
    return out;
}

bool ZuvoUtil::parseBoolean(const Value& value) {
    switch (value.type()) {
    case Value::Type::None:
    case Value::Type::Undefined:
        return false;
    case Value::Type::Flag:
        return value.asFlag();
    case Value::Type::Number:
        return value.asNumber() != 0;
    case Value::Type::Text: {
        const std::string& s = value.asText();
        // Only these exact spellings are false; "False", "no" and " 0" are true. Value::truthy
        // differs, as there "false" and "0" count as true.
        return !(s.empty() || s == "f" || s == "false" || s == "FALSE" || s == "0");
    }
    default:
        return true;
    }
}

ValueList ZuvoUtil::getSortedKeys(const Dict& map, bool numeric) {
    // Sorts the list that keys() returned; the dict itself is const and keeps its order.
    ValueList keys = map.keys();
    // Numeric order needs keys that toNumber can read, since NaN has no place in an ordering. Text
    // order puts 10 before 9. Keys that compare equal, such as the number 1 and the text "1" in
    // text order, keep the order keys() gave them.
    if (numeric) {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const Value& a, const Value& b) { return a.toNumber() < b.toNumber(); });
    } else {
        std::stable_sort(keys.begin(), keys.end(),
                         [](const Value& a, const Value& b) { return a.toString() < b.toString(); });
    }
    return keys;
}

Value ZuvoUtil::getWithDefault(const Value& property, const Dict* source, const Value& dflt) {
    // The choice rests on has and not on the value found, so a none that get answers is returned
    // and does not fall back to dflt. A null source goes straight to dflt.
    if (source && source->has(property)) return source->get(property);
    return dflt;
}

Value ZuvoUtil::getWithDefaults(const Value& property, const Dict* source, const Dict* defaults, const Value& dflt) {
    // The source wins over defaults, and dflt is used only when neither has the key. Either dict
    // may be null.
    if (source && source->has(property)) return source->get(property);
    if (defaults && defaults->has(property)) return defaults->get(property);
    return dflt;
}

// ---------------------------------------------------------------- reflection

namespace {
std::unordered_map<std::string, std::vector<ClassMember>>& registry() {
    // Built on the first call, so classes can also be registered while other static objects are
    // still being initialised.
    static std::unordered_map<std::string, std::vector<ClassMember>> r;
    return r;
}

std::string classNameOf(const Value& object) {
    if (object.isObject()) return object.asObject().TypeName;
    // A text is taken as the name of a class, so members can be listed without an instance at
    // hand.
    if (object.isText()) return object.asText();
    return object.typeName();
}

// which selects the members: 0 for variables, 1 for constants, 2 for both. A class that is not
// registered gives an empty list.
std::vector<std::string> memberNames(const Value& object, const std::string& type, int which) {
    std::vector<std::string> names;
    if (auto* members = ZuvoUtil::classMembers(classNameOf(object))) {
        for (const ClassMember& m : *members) {
            // With which 0 the inner comparison is false and matches members whose Constant is
            // false; with 1 it is true and matches the constants.
            bool wanted = which == 2 || (which == 1) == m.Constant;
            if (wanted && (type.empty() || m.Type == type)) names.push_back(m.Name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}
} // namespace

void ZuvoUtil::registerClass(const std::string& typeName, std::vector<ClassMember> members) {
    // Registering a name again replaces its whole member list.
    registry()[typeName] = std::move(members);
}

// The pointer leads into the registry. It survives later registrations of other names, because
// unordered_map does not move its elements, but registering the same name again replaces the
// members behind it.
const std::vector<ClassMember>* ZuvoUtil::classMembers(const std::string& typeName) {
    auto it = registry().find(typeName);
    return it == registry().end() ? nullptr : &it->second;
}

std::vector<std::string> ZuvoUtil::getObjectVariables(const Value& object, const std::string& type) {
    return memberNames(object, type, 0);
}
std::vector<std::string> ZuvoUtil::getObjectConstants(const Value& object, const std::string& type) {
    return memberNames(object, type, 1);
}
std::vector<std::string> ZuvoUtil::getObjectConstAndVars(const Value& object, const std::string& type) {
    return memberNames(object, type, 2);
}

// ---------------------------------------------------------------- clone, stack, dump

namespace {
// Deep copy of lists, dicts and bytes. done maps the address of each list or dict already met to
// its copy, so a container reached by two paths is copied once and the copies share it just as the
// originals did.
Value cloneValue(const Value& v, std::unordered_map<const void*, Value>& done) {
    if (v.isList()) {
        const void* key = v.listPtr().get();
        if (auto it = done.find(key); it != done.end()) return it->second;
        auto copy = std::make_shared<ValueList>();
        // Recorded before the elements are cloned, so a list that contains itself finds its own
        // copy here instead of recursing forever. The recorded Value shares storage with copy and
        // sees the elements added later.
        done[key] = Value(copy);
        for (const Value& e : v.asList()) copy->push_back(cloneValue(e, done));
        return Value(copy);
    }
    if (v.isDict()) {
        const Dict::Ptr& src = v.asDict();
        if (auto it = done.find(src.get()); it != done.end()) return it->second;
        Dict::Ptr parent = src->getParent();
        auto copy = Dict::create();
        // Must come before the parent and the entries are handled: nested sections look up their
        // holder in done, and cycles end there.
        done[src.get()] = Value(copy);
        if (parent && src->hasWeakParent()) {
            // A nested section: inside a copy of its holder it points at that copy, alone it
            // keeps pointing at the original holder.
            auto it = done.find(parent.get());
            copy->setParent(it != done.end() ? it->second.asDict() : parent, true);
        } else if (parent) {
            // A parent that is held strongly is cloned along with its own chain, so changes to the
            // clone's parent do not reach the original.
            copy->setParent(cloneValue(Value(parent), done).asDict());
        }
        // Keys are cloned too, through the same map, so a container used as both key and value
        // ends up as one copy.
        for (const auto& [k, e] : *src) copy->set(cloneValue(k, done), cloneValue(e, done));
        return Value(copy);
    }
    // Bytes are not entered in done, so each place that refers to them gets storage of its own.
    if (v.isBytes()) return Value(Bytes(v.asBytes()));
    // Objects and functions are not duplicated; the clone refers to the same ones.
    return v;
}
} // namespace

Value ZuvoUtil::clone(const Value& value) {
    // Lives for one call only, since its keys are plain addresses that mean nothing once the
    // originals are freed.
    std::unordered_map<const void*, Value> done;
    return cloneValue(value, done);
}

// noinline keeps this function as a frame of its own. Were it inlined, skipping two entries below
// would drop the caller's line.
__attribute__((noinline)) std::vector<std::string> ZuvoUtil::getStackTrace(int maxLines) {
    std::vector<std::string> stack = Console::captureStack(); // header, getStackTrace, caller, ...
    asm volatile("");
    // Nothing is left once the header and this function's own frame are taken off.
    if (stack.size() <= 2) return {};
    std::vector<std::string> lines(stack.begin() + 2, stack.end());
    // Zero or a negative maxLines means no limit; otherwise the frames nearest to the caller are
    // kept.
    if (maxLines > 0 && lines.size() > static_cast<std::size_t>(maxLines)) lines.resize(maxLines);
    return lines;
}

namespace {
// Writes a value as an indented tree. counter and labels last for one dump, so every container
// gets a number and a second meeting with it can point back to the first.
struct Dumper {
    int counter = 0;
    std::unordered_map<const void*, std::string> labels;

    std::string indent(int depth) { return std::string(2 * depth, ' '); }

    std::string primitive(const Value& v) {
        std::string name = v.typeName();
        return name + "(" + v.toString() + ")";
    }

    // The address that tells whether a value was met before. Kinds without shared storage of their
    // own give nullptr; they are numbered by dump but never referred back to.
    const void* identity(const Value& v) {
        switch (v.type()) {
        case Value::Type::List:
            return v.listPtr().get();
        case Value::Type::Dict:
            return v.asDict().get();
        case Value::Type::Bytes:
            return v.bytesPtr().get();
        case Value::Type::Object:
            return v.asObject().Object.get();
        default:
            return nullptr;
        }
    }

    std::string dump(const Value& v, int depth) {
        switch (v.type()) {
        case Value::Type::None:
            return "null";
        case Value::Type::Undefined:
            return "undefined";
        case Value::Type::Flag:
        case Value::Type::Number:
        case Value::Type::Date:
            return primitive(v);
        case Value::Type::Text: {
            std::string quoted(1, '"');
            // Escaping newlines keeps each text on a single line of the tree.
            quoted += ZuvoUtil::minimalEscape(v.asText());
            quoted += '"';
            return quoted;
        }
        default:
            break;
        }
        const void* id = identity(v);
        if (id) {
            // A container seen before is printed as a reference such as "-> Array#1", which also
            // ends cycles.
            if (auto it = labels.find(id); it != labels.end()) return "-> " + it->second;
        }
        std::string label = v.typeName() + "#" + std::to_string(++counter);
        // Entered before the members are written, so a list that holds itself prints "Array#1" and
        // below it "[int(0)] : -> Array#1".
        if (id) labels[id] = label;
        std::string out = label;
        std::string pad = indent(depth + 1);
        auto member = [&](const std::string& name, const Value& value) {
            out += "\n" + pad + name + " : " + dump(value, depth + 1);
        };
        auto entry = [&](const Value& key, const Value& value) {
            out += "\n" + pad + "[" + dump(key, depth + 1) + "]" + " : " + dump(value, depth + 1);
        };
        switch (v.type()) {
        case Value::Type::List: {
            const ValueList& l = v.asList();
            for (std::size_t i = 0; i < l.size(); ++i) entry(Value(i), l[i]);
            break;
        }
        case Value::Type::Dict:
            // Sorted by text, so the output does not depend on the order in which the dict stores
            // its keys.
            for (const Value& k : ZuvoUtil::getSortedKeys(*v.asDict())) entry(k, v.asDict()->get(k));
            break;
        case Value::Type::Bytes:
            // Only the length is shown, not the content.
            member("length", Value(v.asBytes().size()));
            break;
        case Value::Type::Long:
            member("High", Value(v.asLong().High));
            member("Low", Value(v.asLong().Low));
            break;
        case Value::Type::ObjectID:
            member("Value", Value(v.asObjectID().Value));
            break;
        case Value::Type::Object:
            // An object of an unregistered class shows just its label.
            if (auto* members = ZuvoUtil::classMembers(v.asObject().TypeName)) {
                std::vector<const ClassMember*> vars;
                for (const ClassMember& m : *members)
                    if (!m.Constant && m.Get) vars.push_back(&m);
                // Sorts pointers, which leaves the registry in the order of registration.
                std::sort(vars.begin(), vars.end(), [](auto* a, auto* b) { return a->Name < b->Name; });
                // Get receives the bare object address without its type, so the members registered
                // under a TypeName must fit the objects that carry that name.
                for (auto* m : vars) member(m->Name, m->Get(v.asObject().Object.get()));
            }
            break;
        default:
            break;
        }
        return out;
    }
};
} // namespace

std::string ZuvoUtil::dumpObjectState(const Value& value) {
    // A fresh Dumper starts the numbering at 1 again, so equal structures dump alike from call to
    // call.
    Dumper d;
    return d.dump(value, 0);
}

// ---------------------------------------------------------------- numbers, angles, colours

double ZuvoUtil::normalizeAngle(double angle, bool positive) {
    // Without this, fmod would turn an infinity into NaN.
    if (!std::isfinite(angle)) return angle;
    // Far-off angles are brought near first so the loops stay short.
    if (std::fabs(angle) > 64 * TWOPI) angle = std::fmod(angle, TWOPI);
    // The positive range is [0, TWOPI), the other (-PI, PI], so -PI becomes PI. The order of the
    // loops matters: a tiny negative angle plus TWOPI can round to TWOPI itself, and the second
    // loop then brings it to 0.
    if (positive) {
        while (angle < 0) angle += TWOPI;
        while (angle >= TWOPI) angle -= TWOPI;
    } else {
        while (angle <= -PI) angle += TWOPI;
        while (angle > PI) angle -= TWOPI;
    }
    return angle;
}

double ZuvoUtil::angularDistance(double from, double to, bool clockwise) {
    // Clockwise is the direction of growing angles. From 0 to PI/2 the distance is PI/2 clockwise
    // and 3*PI/2 the other way; equal angles give 0.
    return normalizeAngle(clockwise ? to - from : from - to, true);
}

std::uint32_t ZuvoUtil::parseColor(const std::string& text) {
    // Accepts "#FF8000", "0xFF8000" and the decimal 16744448 alike. Text without a leading digit
    // gives 0.
    std::string t = trim(text);
    int base = 10;
    std::size_t at = 0;
    if (startsWith(t, "#")) {
        base = 16;
        at = 1;
    } else if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        at = 2;
    }
    // Leading digits only, as a lenient integer parse would read them.
    std::uint64_t v = 0;
    bool negative = false;
    // Steps over a plus as well as a minus; hex text takes no sign.
    if (base == 10 && at < t.size() && (t[at] == '-' || t[at] == '+')) negative = t[at++] == '-';
    for (; at < t.size(); ++at) {
        int c = static_cast<unsigned char>(t[at]), d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // The mask stops v from overflowing on long input. It leaves the lower 32 bits exact,
        // because higher bits never affect lower ones in these steps.
        v = (v * base + d) & 0xFFFFFFFFFFull;
    }
    // Keeps the last eight hex digits of longer input: "#1FF000000" gives 0xFF000000.
    auto r = static_cast<std::uint32_t>(v);
    // Negative numbers wrap to their two's complement, so "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(r)) : r;
}

std::uint32_t ZuvoUtil::makeColor(int red, int green, int blue, std::optional<int> alpha) {
    auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    std::uint32_t rgb = (c(red) << 16) | (c(green) << 8) | c(blue);
    // With an alpha the colour bytes move up and alpha takes the lowest byte: 255, 128, 0 gives
    // 0xFF8000, and with alpha 64 it gives 0xFF800040.
    return alpha ? (rgb << 8) | c(*alpha) : rgb;
}

std::uint32_t ZuvoUtil::makeColorFloat(double red, double green, double blue, std::optional<double> alpha) {
    auto c = [](double v) {
        // Written as a negation so that NaN also gives 0 and never reaches the cast.
        if (!(v > 0)) return 0;
        // Capped before the cast, so large values stay within int. The fraction is cut off: 0.5
        // gives 127.
        return static_cast<int>(std::min(v * 255, 255.0));
    };
    // A missing alpha is passed on as missing, since makeColor would use the shifted layout even
    // for an alpha of 0.
    return makeColor(c(red), c(green), c(blue), alpha ? std::optional<int>(c(*alpha)) : std::nullopt);
}

std::uint32_t ZuvoUtil::addColors(std::uint32_t color1, std::uint32_t color2) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Each byte is summed apart and capped at 255, so no channel carries into the next:
        // 0x804010 plus 0x902010 gives 0xFF6020.
        std::uint32_t sum = ((color1 >> shift) & 0xFF) + ((color2 >> shift) & 0xFF);
        out |= std::min<std::uint32_t>(sum, 255) << shift;
    }
    return out;
}

// ---------------------------------------------------------------- events and byte streams

void ZuvoUtil::addSafeListener(platform::EventDispatcher& source, const std::string& type,
                               const platform::Listener& listener, bool useCapture, int priority,
                               bool useWeakReference) {
    source.addEventListener(type, listener, useCapture, priority, useWeakReference);
}

platform::Listener ZuvoUtil::listenOnce(platform::EventDispatcher& source, const std::string& type,
                                        platform::Listener listener, bool useCapture, int priority,
                                        bool useWeakReference) {
    // The wrapper finds itself again by its key (holding itself would never be freed).
    platform::FnKey key = platform::uniqueFnKey();
    // A bare pointer that keeps nothing alive: source must still exist whenever the wrapper runs.
    platform::EventDispatcher* src = &source;
    platform::Listener wrapper(key, [src, type, key, listener, useCapture](platform::Event& e) {
        // The listener built here has an empty body and serves only to carry the key; type and
        // useCapture repeat the values used when registering. Removing before calling means that a
        // listener which throws, or sends the same event again, is not run a second time.
        src->removeEventListener(type, platform::Listener(key, [](platform::Event&) {}), useCapture);
        listener(e);
    });
    source.addEventListener(type, wrapper, useCapture, priority, useWeakReference);
    // The caller needs the wrapper to remove the listener before it has fired, as the listener
    // passed in was never registered itself.
    return wrapper;
}

void ZuvoUtil::writeNullString(const std::optional<std::string>& text, ByteArray& output) {
    // Missing and empty text both become a single 0 byte, so an empty text comes back from
    // readNullString as nullopt.
    if (text && !text->empty()) {
        output.writeByte(1);
        output.writeUTF(*text);
    } else {
        output.writeByte(0);
    }
}

std::optional<std::string> ZuvoUtil::readNullString(ByteArray& input) {
    // The flag byte must be read first, and nothing follows a 0. Any other value means a text
    // written by writeUTF comes next.
    if (input.readUnsignedByte() == 0) return std::nullopt;
    return input.readUTF();
}

} // namespace zuvo
