// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/Dict.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "zuvo/ByteArray.h"
#include "zuvo/ZuvoUtil.h"

namespace zuvo {

namespace {
Value convertNested(const Value& v, const Dict::Ptr& holder);

// A value that is neither record nor list adds nothing, so fromObject() answers an empty Dict for
// a plain number. The list ["a", ["b"]] gives 0:"a" and, under 1, a Dict with 0:"b".
void copyInto(const Dict::Ptr& out, const Value& record) {
    if (record.isDict()) {
        for (const auto& [k, v] : *record.asDict()) out->set(k, convertNested(v, out));
    } else if (record.isList()) {
        const ValueList& l = record.asList();
        for (std::size_t i = 0; i < l.size(); ++i) out->set(Value(i), convertNested(l[i], out));
    }
}

// A nested record or list becomes a Dict that inherits from the Dict holding it.
Value convertNested(const Value& v, const Dict::Ptr& holder) {
    if (!v.isDict() && !v.isList()) return v;
    auto d = Dict::create();
    d->setParent(holder, true);
    copyInto(d, v);
    return Value(d);
}

// Answers at least one name, which is why callers can use back() unchecked. Empty parts are kept:
// "a..b" gives "a", "" and "b".
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = path.find('.', start);
        names.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return names;
}
} // namespace

Dict::Ptr Dict::fromObject(const Value& record) {
    if (record.isNullish()) return nullptr;
    auto d = create();
    copyInto(d, record);
    return d;
}

Dict::Ptr Dict::fromObject(const nlohmann::json& record) {
    if (record.is_null()) return nullptr;
    return fromObject(Value::fromJson(record));
}

Value Dict::get(const Value& name, const Value& dflt) const {
    for (const Dict* d = this; d; d = d->parentDict()) {
        auto it = d->Entries.find(name);
        if (it != d->Entries.end()) return it->second;
    }
    return dflt;
}

bool Dict::has(const Value& name) const {
    for (const Dict* d = this; d; d = d->parentDict())
        if (d->Entries.count(name)) return true;
    return false;
}

Value Dict::getOwn(const Value& name) const {
    auto it = Entries.find(name);
    return it == Entries.end() ? Value::undefined() : it->second;
}

std::vector<Value> Dict::keys() const {
    std::vector<Value> k;
    k.reserve(Entries.size());
    for (const auto& e : Entries) k.push_back(e.first);
    return k;
}

Value Dict::getProp(const std::string& path, const Value& dflt) const {
    auto names = splitPath(path);
    const Dict* d = this;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        auto it = d->Entries.find(Value(names[i]));
        // For "a.b.c" with no Dict under "b", the walk stops in "a", and "c" is looked up there
        // and then in the parents of "a".
        if (it == d->Entries.end() || !it->second.isDict()) break;
        d = it->second.asDict().get();
    }
    return d->get(Value(names.back()), dflt);
}

void Dict::setProp(const std::string& path, const Value& value) {
    auto names = splitPath(path);
    Dict* d = this;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        Value key(names[i]);
        auto it = d->Entries.find(key);
        // Only own entries count: a parent's section of the same name stays untouched and is
        // hidden by a new one here. A plain value in the way, such as a number under "a" for
        // "a.b", is replaced.
        if (it != d->Entries.end() && it->second.isDict()) {
            d = it->second.asDict().get();
            continue;
        }
        // A missing (or non-Dict) step becomes a section that inherits from its holder.
        Ptr holder = d->weak_from_this().lock();
        auto section = create();
        // The holder is null when the Dict is not owned by a shared_ptr; the section then gets no
        // parent.
        section->setParent(holder, holder != nullptr);
        // The entry is what keeps the section alive after this pass, when only a plain pointer to
        // it remains.
        d->Entries[key] = Value(section);
        d = section.get();
    }
    d->Entries[Value(names.back())] = value;
}

Value Dict::getOne(const Value& name, const Value& dflt) const {
    Value v = get(name, dflt);
    if (v.isList()) {
        const ValueList& l = v.asList();
        // An empty list answers undefined, not dflt.
        if (l.empty()) return Value::undefined();
        return l[ZuvoUtil::randUint(static_cast<std::uint32_t>(l.size()))];
    }
    return v;
}

void Dict::add(const Value& name, const Value& value) {
    auto it = Entries.find(name);
    if (it == Entries.end()) {
        Entries[name] = value;
        return;
    }
    // Built apart and assigned last, so value may even refer to the entry being replaced. Adding
    // [2, 3] to 1 gives [1, 2, 3].
    ValueList list;
    if (it->second.isList())
        list = it->second.asList();
    else
        list.push_back(it->second);
    if (value.isList())
        list.insert(list.end(), value.asList().begin(), value.asList().end());
    else
        list.push_back(value);
    it->second = Value(std::move(list));
}

void Dict::removeOne(const Value& name, const Value& value) {
    auto it = Entries.find(name);
    if (it == Entries.end()) return;
    if (it->second.isList()) {
        ValueList list = it->second.asList();
        auto pos = std::find(list.begin(), list.end(), value);
        if (pos == list.end()) return;
        list.erase(pos);
        // Removing the last element leaves an empty list, which still hides a parent's value;
        // erasing a single value uncovers it.
        it->second = Value(std::move(list));
    } else if (it->second == value) {
        Entries.erase(it);
    }
}

std::vector<Value> Dict::getAncestors(const Value& name) const {
    std::vector<Value> out;
    for (const Dict* d = this; d; d = d->parentDict()) {
        auto it = d->Entries.find(name);
        if (it != d->Entries.end()) out.push_back(it->second);
    }
    std::reverse(out.begin(), out.end());
    return out;
}

Dict::Ptr Dict::flatten() const {
    std::vector<const Dict*> chain;
    for (const Dict* d = this; d; d = d->parentDict()) chain.push_back(d);
    auto out = create();
    // Farthest first, so nearer levels overwrite: {a:1, b:2} under {a:9} gives {a:9, b:2}.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const auto& [k, v] : (*it)->Entries) out->Entries[k] = v;
    return out;
}

namespace {
// The pointers lead into the map, so it must not change while the result is in use.
std::vector<std::pair<std::string, const Value*>> sortedByText(const Dict::Map& entries) {
    std::vector<std::pair<std::string, const Value*>> out;
    for (const auto& [k, v] : entries) out.emplace_back(k.toString(), &v);
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}
} // namespace

std::string Dict::toString() const {
    return "Dict(" + toStringRaw() + ")";
}

std::string Dict::toStringRaw() const {
    std::string s;
    for (const auto& [k, v] : sortedByText(Entries)) {
        if (!s.empty()) s += ", ";
        s += k + ":" + v->toString();
    }
    return s;
}

void Dict::writeStringProps(ByteArray& output) const {
    auto sorted = sortedByText(Entries);
    output.writeUnsignedInt(static_cast<std::uint32_t>(sorted.size()));
    for (const auto& [k, v] : sorted) {
        output.writeUTF(k);
        output.writeUTF(v->toString());
    }
}

// Adds to the entries already here, replacing equal keys. Keys and values come back as texts,
// whatever they were when written.
void Dict::readStringProps(ByteArray& input) {
    std::uint32_t count = input.readUnsignedInt();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key = input.readUTF();
        std::string value = input.readUTF();
        Entries[Value(std::move(key))] = Value(std::move(value));
    }
}

nlohmann::json Dict::toJson() const {
    auto j = nlohmann::json::object();
    // Keys with the same text form share one member, and the last one visited stays.
    for (const auto& [k, v] : Entries) j[k.toString()] = v.toJson();
    return j;
}

} // namespace zuvo
