// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The framework's map, with an optional parent consulted by lookups when a key is not
// present here (writes never go to the parent). Keys are Values: texts, numbers or
// object references (by identity). Style sheets and effect definitions are Dicts whose
// nested sections inherit the keys of the levels above.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "zuvo/Value.h"

namespace zuvo {

class ByteArray;

class Dict : public std::enable_shared_from_this<Dict> {
public:
    using Ptr = std::shared_ptr<Dict>;
    using Map = std::unordered_map<Value, Value, ValueHash>;

    explicit Dict(Ptr parent = nullptr) : Parent(std::move(parent)) {}
    virtual ~Dict() = default;
    static Ptr create(Ptr parent = nullptr) { return std::make_shared<Dict>(std::move(parent)); }

    // None for none; else a new Dict with the record's entries, where every nested record
    // or list becomes a Dict (a list keyed by index) whose parent is the Dict being built.
    static Ptr fromObject(const Value& record);
    static Ptr fromObject(const nlohmann::json& record);

    Ptr getParent() const { return Parent ? Parent : WeakParent.lock(); }
    // A weak parent does not keep it alive: nested sections point back at the Dict that
    // holds them this way, so the two never keep each other alive.
    bool hasWeakParent() const { return !Parent && !WeakParent.expired(); }
    void setParent(Ptr parent, bool weak = false) {
        Parent = weak ? nullptr : parent;
        WeakParent = weak ? parent : nullptr;
    }

    // Own entry if present (even when it holds none), else the parent's, else dflt.
    Value get(const Value& name, const Value& dflt = Value()) const;
    bool has(const Value& name) const;
    bool hasOwn(const Value& name) const { return Entries.count(name) != 0; }
    // Own entry only (undefined when absent).
    Value getOwn(const Value& name) const;
    void set(const Value& name, const Value& value) { Entries[name] = value; }
    // Removes an own entry; true when there was one.
    bool remove(const Value& name) { return Entries.erase(name) != 0; }
    void clear() { Entries.clear(); }
    std::size_t size() const { return Entries.size(); }
    bool empty() const { return Entries.empty(); }
    // Own keys, in no defined order.
    std::vector<Value> keys() const;
    const Map& entries() const { return Entries; }
    Map::const_iterator begin() const { return Entries.begin(); }
    Map::const_iterator end() const { return Entries.end(); }

    // "a.b.c": follows own entries holding Dicts, stopping at the first missing one,
    // then get() of the last name on the Dict reached.
    Value getProp(const std::string& path, const Value& dflt = Value()) const;
    // The same walk, creating missing intermediate Dicts (parented to their holder).
    void setProp(const std::string& path, const Value& value);
    // Like get(); a list answers one of its elements at random.
    Value getOne(const Value& name, const Value& dflt = Value()) const;
    // Absent: set; a list: append (a list value appends its elements); otherwise a new
    // list of the old value and the new one.
    void add(const Value& name, const Value& value);
    // Own entry only: from a list the first equal element; a single equal value the entry.
    void removeOne(const Value& name, const Value& value);
    // The name's values along the parent chain, farthest ancestor first, this Dict last.
    std::vector<Value> getAncestors(const Value& name) const;
    // A parentless Dict with every inherited entry, nearer ones winning.
    Ptr flatten() const;

    // "Dict(" + toStringRaw() + ")"
    std::string toString() const;
    // Own entries as key:value, sorted as texts, joined by ", ".
    std::string toStringRaw() const;
    // u32 count, then each own key (text order) and value's text form as UTF texts.
    void writeStringProps(ByteArray& output) const;
    void readStringProps(ByteArray& input);

    // Entries as JSON (keys by their text form).
    nlohmann::json toJson() const;

protected:
    // The parent as a plain pointer for walking the chain (nullptr when none or gone).
    const Dict* parentDict() const { return Parent ? Parent.get() : WeakParent.lock().get(); }

    Ptr Parent;
    std::weak_ptr<Dict> WeakParent;
    Map Entries;
};

} // namespace zuvo
