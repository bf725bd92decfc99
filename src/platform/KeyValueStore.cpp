// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/KeyValueStore.h"

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>

#include "platform/Debug.h"
#include "platform/Files.h"

namespace platform {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {
// Written into the file by serialize() and required by parse(), so some other JSON file is refused
// instead of being read as an empty store.
constexpr const char* FORMAT = "kiwabi-store";
// The version serialize() writes and the highest one parse() accepts.
constexpr int VERSION = 1;

// Guards registry. open() holds it through the whole load, so two threads opening the same file
// can't end up with two stores.
std::mutex registryMutex;
// Keyed by normalized file path. The pointers are weak, so the registry keeps no store alive: once
// the last owner lets go, the next open() reads the file again.
std::map<std::string, std::weak_ptr<KeyValueStore>> registry;

// The name becomes part of a file name. With no separators and no leading dot allowed, it can't
// lead out of the folder.
bool plainName(const std::string& name) {
    if (name.empty() || name.size() > 200 || name.front() == '.') return false;
    // Unsigned because std::isalnum is undefined for negative values, which plain char can give
    // for bytes above 127.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

const char* B64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs three bytes into 24 bits and cuts them into four 6-bit digits; missing bytes become '='.
// The single byte 0x4D gives n = 0x4D0000, digits 19 and 16, hence "TQ==".
std::string toBase64(const StoreValue::ByteList& in) {
    std::string out;
    out.reserve((in.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < in.size(); i += 3) {
        std::uint32_t n = std::uint32_t(in[i]) << 16;
        if (i + 1 < in.size()) n |= std::uint32_t(in[i + 1]) << 8;
        if (i + 2 < in.size()) n |= in[i + 2];
        out += B64[(n >> 18) & 63];
        out += B64[(n >> 12) & 63];
        out += i + 1 < in.size() ? B64[(n >> 6) & 63] : '=';
        out += i + 2 < in.size() ? B64[n & 63] : '=';
    }
    return out;
}

// The reverse of toBase64(), strict about length, alphabet and padding. Bytes are appended to out
// as they are decoded, so after a false result out may hold a partial value. Empty input succeeds
// and adds nothing.
bool fromBase64(const std::string& in, StoreValue::ByteList& out) {
    if (in.size() % 4) return false;
    auto val = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    for (std::size_t i = 0; i < in.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = in[i + k];
            // Padding counts only as the third or fourth character of the last group. Anywhere
            // else '=' falls through to val(), which gives -1, and a digit after padding ("TQ=A")
            // is refused too.
            if (c == '=' && i + 4 == in.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad || (v[k] = val(c)) < 0) {
                return false;
            }
        }
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(std::uint8_t(n >> 16));
        // Each '=' stands for one byte less: "TQ==" has pad 2 and yields one byte, a group with
        // pad 1 yields two.
        if (pad < 2) out.push_back(std::uint8_t(n >> 8));
        if (pad < 1) out.push_back(std::uint8_t(n));
    }
    return true;
}

// JSON has no NaN or infinity, and the library would write them as null, which numberFrom()
// refuses. They travel as strings instead.
json numberJson(double d) {
    if (std::isfinite(d)) return d;
    return std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf";
}

bool numberFrom(const json& j, double& d) {
    if (j.is_number()) {
        d = j.get<double>();
        return true;
    }
    if (!j.is_string()) return false;
    const auto& s = j.get_ref<const std::string&>();
    if (s == "nan")
        d = NAN;
    else if (s == "inf")
        d = INFINITY;
    else if (s == "-inf")
        d = -INFINITY;
    else
        return false;
    return true;
}

// Each value becomes an object with its type beside it, because JSON alone can't tell a date from
// a number or bytes from text. The type names must match those in decode().
json encode(const StoreValue& v) {
    switch (v.kind()) {
    case StoreValue::NONE:
        return {{"type", "none"}};
    case StoreValue::FLAG:
        return {{"type", "flag"}, {"value", v.flag()}};
    case StoreValue::NUMBER:
        return {{"type", "number"}, {"value", numberJson(v.number())}};
    case StoreValue::TEXT:
        return {{"type", "text"}, {"value", *v.asText()}};
    case StoreValue::BYTES:
        return {{"type", "bytes"}, {"value", toBase64(*v.asBytes())}};
    case StoreValue::DATE:
        return {{"type", "date"}, {"value", numberJson(v.date().millis)}};
    case StoreValue::MAP: {
        json m = json::object();
        for (const auto& [k, e] : *v.asMap()) m[k] = encode(e);
        return {{"type", "map"}, {"value", m}};
    }
    }
    return {{"type", "none"}};
}

// On failure out is left unassigned. One bad entry fails the whole map around it, so parse()
// reports the top-level key, not the nested one.
bool decode(const json& j, StoreValue& out, int depth) {
    // Limits the recursion on nested maps: a top-level value has depth 0, its entries depth 1, and
    // an entry at depth 65 is refused.
    if (depth > 64 || !j.is_object()) return false;
    auto t = j.find("type");
    if (t == j.end() || !t->is_string()) return false;
    const std::string& type = t->get_ref<const std::string&>();
    // Handled before the lookup of "value", since encode() writes none for this type.
    if (type == "none") {
        out = StoreValue();
        return true;
    }
    auto v = j.find("value");
    if (v == j.end()) return false;
    if (type == "flag") {
        if (!v->is_boolean()) return false;
        out = StoreValue(v->get<bool>());
    } else if (type == "number" || type == "date") {
        double d;
        if (!numberFrom(*v, d)) return false;
        out = type == "number" ? StoreValue(d) : StoreValue(StoreDate{d});
    } else if (type == "text") {
        if (!v->is_string()) return false;
        out = StoreValue(v->get<std::string>());
    } else if (type == "bytes") {
        StoreValue::ByteList b;
        if (!v->is_string() || !fromBase64(v->get_ref<const std::string&>(), b)) return false;
        out = StoreValue(std::move(b));
    } else if (type == "map") {
        if (!v->is_object()) return false;
        StoreValue::Map m;
        for (auto it = v->begin(); it != v->end(); ++it) {
            StoreValue e;
            if (!decode(it.value(), e, depth + 1)) return false;
            m.emplace(it.key(), std::move(e));
        }
        out = StoreValue(std::move(m));
    } else {
        return false;
    }
    return true;
}
} // namespace

std::string KeyValueStore::serialize(const StoreValue::Map& values) {
    json values_j = json::object();
    for (const auto& [k, v] : values) values_j[k] = encode(v);
    json doc = {{"format", FORMAT}, {"version", VERSION}, {"values", values_j}};
    // Texts that are not valid UTF-8 are written with replacement characters rather than lost.
    return doc.dump(1, '\t', false, json::error_handler_t::replace) + "\n";
}

// With unreadable given, keys whose values can't be decoded are listed there and the rest is
// returned; with null, the first such key fails the whole parse. Problems with the document itself
// fail in both cases.
Result<StoreValue::Map> KeyValueStore::parse(const std::string& text, std::vector<std::string>* unreadable) {
    using R = Result<StoreValue::Map>;
    // The false turns exceptions off: a syntax error comes back as a discarded value.
    json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) return R::failure("not valid JSON");
    if (!doc.is_object()) return R::failure("not a store file");
    auto format = doc.find("format");
    if (format == doc.end() || !format->is_string() || format->get_ref<const std::string&>() != FORMAT)
        return R::failure("not a store file");
    auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() < 1)
        return R::failure("no version");
    if (version->get<std::uint64_t>() > std::uint64_t(VERSION))
        return R::failure("written by a newer version (" + std::to_string(version->get<std::uint64_t>()) + ")");
    auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) return R::failure("no values");
    StoreValue::Map out;
    for (auto it = values->begin(); it != values->end(); ++it) {
        StoreValue v;
        if (!decode(it.value(), v, 0)) {
            if (!unreadable) return R::failure("bad value for key \"" + it.key() + "\"");
            unreadable->push_back(it.key());
            continue;
        }
        out.emplace(it.key(), std::move(v));
    }
    return out;
}

// Fails only for a bad name. Damage found by load() still gives a usable store, with the reason in
// loadError_.
Result<std::shared_ptr<KeyValueStore>> KeyValueStore::open(const std::string& name, const fs::path& folder) {
    using R = Result<std::shared_ptr<KeyValueStore>>;
    if (!plainName(name)) return R::failure("Bad store name: \"" + name + "\"");
    fs::path dir = folder.empty() ? Files::storageFolder() : folder;
    // Normalized so that spellings such as "a/./x.store" and "a/x.store" share one registry entry.
    fs::path file = (dir / (name + ".store")).lexically_normal();
    std::lock_guard lock(registryMutex);
    auto& slot = registry[file.string()];
    if (auto existing = slot.lock()) return existing;
    std::shared_ptr<KeyValueStore> store(new KeyValueStore());
    store->name_ = name;
    store->file_ = file;
    Files::removeTemporaries(file.parent_path()); // of writes a crash cut short
    store->load();
    slot = store;
    return store;
}

void KeyValueStore::load() {
    // Leaves the values empty and sets no error.
    if (!Files::exists(file_)) return; // a new store
    auto text = Files::readText(file_, Files::STORE_MAX_BYTES);
    std::string why;
    if (!text) {
        why = text.error();
    } else {
        auto parsed = parse(*text, &unreadable_);
        if (parsed) {
            values_ = std::move(*parsed);
            if (unreadable_.empty()) return;
            std::string keys;
            for (const auto& k : unreadable_) keys += (keys.empty() ? "\"" : ", \"") + k + "\"";
            loadError_ = "Couldn't read the value of " + keys + " in store file " + file_.string();
            // The next flush() writes just the values that could be read, so the original file has
            // to be copied first. It is copied, not moved, and stays in place until then.
            auto copy = keepCopy();
            loadError_ += copy ? "; a copy is kept as " + *copy : "; " + copy.error() + " (the store stays read-only)";
            if (!copy) readOnly_ = true;
            return;
        }
        why = "Couldn't parse store file " + file_.string() + ": " + parsed.error();
    }
    // Keep the damaged file for inspection under a name of its own.
    for (int n = 1; n < 10000; ++n) {
        fs::path aside = file_.string() + ".corrupt-" + std::to_string(n);
        // Files::move() replaces an existing target, so taken names are skipped to keep earlier
        // damaged files: with .corrupt-1 and .corrupt-2 present, this one becomes .corrupt-3.
        if (Files::exists(aside)) continue;
        Status moved = Files::move(file_, aside);
        if (moved) {
            loadError_ = why + "; moved aside to " + aside.string();
        } else {
            loadError_ = why + "; " + moved.error() + " (the store stays read-only)";
            readOnly_ = true;
        }
        // The first free name settles it; a failed move is not tried again under another name.
        return;
    }
    loadError_ = why + "; no free name to move it aside (the store stays read-only)";
    readOnly_ = true;
}

Result<std::string> KeyValueStore::keepCopy() {
    using R = Result<std::string>;
    // One copy per store object: later calls return the same path.
    if (!copy_.empty()) return copy_;
    if (!Files::exists(file_)) return R::failure("Couldn't copy " + file_.string() + ": there is no file");
    for (int n = 1; n < 10000; ++n) {
        fs::path aside = file_.string() + ".corrupt-" + std::to_string(n);
        if (Files::exists(aside)) continue;
        Status copied = Files::copyFile(file_, aside);
        if (!copied) {
            // Until a copy exists the file is never written over.
            readOnly_ = true;
            return R::failure(copied.error());
        }
        copy_ = aside.string();
        return copy_;
    }
    readOnly_ = true;
    return R::failure("Couldn't copy " + file_.string() + ": no free name");
}

bool KeyValueStore::has(const std::string& key) const {
    return values_.count(key) > 0;
}

StoreValue KeyValueStore::get(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? StoreValue() : it->second;
}

// Changes memory alone; flush() writes the file. The store is marked dirty even if the value is
// the same as before.
void KeyValueStore::set(const std::string& key, StoreValue value) {
    values_[key] = std::move(value);
    dirty_ = true;
}

void KeyValueStore::remove(const std::string& key) {
    if (values_.erase(key)) dirty_ = true;
}

void KeyValueStore::clear() {
    if (!values_.empty()) dirty_ = true;
    values_.clear();
}

std::vector<std::string> KeyValueStore::keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : values_) out.push_back(k);
    return out;
}

// Writes all values whether or not dirty_ is set. On failure dirty_ keeps its value and the old
// file stays as it was, so the call can be repeated.
Status KeyValueStore::flush() {
    if (readOnly_)
        return Status::failure("Store " + name_ + " was not saved: its damaged file " + file_.string() +
                               " could not be moved aside");
    if (Status made = Files::createDirectory(file_.parent_path()); !made) return made;
    Status written = Files::writeText(file_, serialize(values_));
    if (written) dirty_ = false;
    return written;
}

} // namespace platform
