// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Binary messages. A message writes and reads its own body: a u16 length counting the whole
// body (its own 2 bytes included), then its fields in declaration order. A reader stops at the
// body's end (fields an older writer left out keep their defaults) and always leaves the
// stream at the end of the body (fields a newer writer appended are skipped).
//
// The same class carries the tagged value encoding (a type tag before each value) for
// numbers, texts, lists, Dicts, byte strings, dates, Longs, ObjectIDs and nested messages.
// A message travels inside a Value as an object reference whose type name is VALUE_TYPE.
//
// Every reader of outside bytes here throws (EOFError, RangeError) on bytes it cannot read
// and never reads outside the buffer; callers catch.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zuvo/ByteArray.h"
#include "zuvo/Dict.h"
#include "zuvo/ObjectID.h"
#include "zuvo/Value.h"
#include "zuvo/messages/ZuvoMessageBaseFactory.h"

namespace zuvo {

class ZuvoMessage : public std::enable_shared_from_this<ZuvoMessage> {
public:
    static constexpr int TYPE_NULL = 0;
    static constexpr int TYPE_S_ZERO = 1;
    static constexpr int TYPE_I_ZERO = 2;
    static constexpr int TYPE_L_ZERO = 3;
    static constexpr int TYPE_S_ONE = 4;
    static constexpr int TYPE_I_ONE = 5;
    static constexpr int TYPE_L_ONE = 6;
    static constexpr int TYPE_SHORT = 7;
    static constexpr int TYPE_INT = 8;
    static constexpr int TYPE_UINT = 9;
    static constexpr int TYPE_LONG = 10;
    static constexpr int TYPE_FLOAT = 11;
    static constexpr int TYPE_DOUBLE = 12;
    static constexpr int TYPE_STRING = 13;
    static constexpr int TYPE_TRUE = 14;
    static constexpr int TYPE_FALSE = 15;
    static constexpr int TYPE_ARRAY = 16;
    static constexpr int TYPE_DICT = 17;
    static constexpr int TYPE_BYTES = 18;
    static constexpr int TYPE_MESSAGE = 19;
    static constexpr int TYPE_ID = 20;
    static constexpr int TYPE_DATE = 21;

    static constexpr std::size_t MAX_BODY = 65535;
    static constexpr std::size_t MAX_LIST = 65535;
    static constexpr std::size_t MAX_BYTES = 32767;
    // Nested lists, maps and messages deeper than this are refused, so that hostile input
    // cannot exhaust the stack.
    static constexpr int MAX_DEPTH = 64;
    static constexpr const char* VALUE_TYPE = "ZuvoMessage";

    virtual ~ZuvoMessage() = default;

    virtual int getProtocolID() const { return 0; }
    virtual ZuvoProtocolClass getProtocolClass() const { return nullptr; }
    virtual unsigned getMessageType() const { return 0; }
    // The class name; empty (none) in the base.
    virtual std::string getName() const { return {}; }
    virtual void readExternal(ByteArray& input) {}
    virtual void writeExternal(ByteArray& output) const {}
    virtual std::string toString() const { return getName().empty() ? "ZuvoMessage" : getName(); }

    // A new big-endian buffer holding what writeExternal writes (the body with its length, no
    // type and no protocol id), its position at 0 so it can be read back at once.
    ByteArray toBytes() const;

    // The message as a tagged value (an object reference of type VALUE_TYPE), and back.
    static Value toValue(std::shared_ptr<ZuvoMessage> message);
    static std::shared_ptr<ZuvoMessage> fromValue(const Value& value);

    static Value readObject(ByteArray& input);
    static void writeObject(const Value& value, ByteArray& output);
    static ValueList decodeArray(ByteArray& input);
    static void encodeArray(const ValueList& list, ByteArray& output);
    static std::shared_ptr<Dict> decodeObject(ByteArray& input);
    static void encodeObject(const Dict& dict, ByteArray& output);

    // The protocol registry, indexed by protocol id; both lists start with one empty slot.
    static std::vector<std::shared_ptr<ZuvoMessageBaseFactory>> Protocols;
    static std::vector<Value> ProtocolHandlers;
    static void registerProtocol(std::shared_ptr<ZuvoMessageBaseFactory> factory, Value handler = Value());
    // None when nothing is registered at that id.
    static std::shared_ptr<ZuvoMessageBaseFactory> getMessageFactory(int id);

protected:
    // Writing a body: begin notes the position and writes a placeholder length, end fills it
    // in (RangeError when the body exceeds MAX_BODY bytes).
    static std::size_t beginBody(ByteArray& output);
    static void endBody(ByteArray& output, std::size_t start);

    // Reading a body: construction reads the length (EOFError when the body runs past the end
    // of the buffer); more() says whether another field starts inside it; finish() moves to
    // its end, RangeError when a field ran past it.
    class BodyReader {
    public:
        explicit BodyReader(ByteArray& input);
        bool more() const { return input_.position() < end_; }
        void finish();

    private:
        ByteArray& input_;
        std::size_t end_;
    };

    // Optional fields: a presence flag, then the value (an empty text is present).
    static void writeNullString(const std::optional<std::string>& text, ByteArray& output);
    static std::optional<std::string> readNullString(ByteArray& input);
    static void writeNullID(const std::optional<ObjectID>& id, ByteArray& output);
    static std::optional<ObjectID> readNullID(ByteArray& input);
    static std::string fieldText(const std::optional<std::string>& text) { return text ? *text : "null"; }
    static std::string fieldText(const std::optional<ObjectID>& id) { return id ? id->toString() : "null"; }

private:
    static Value readObject(ByteArray& input, int depth);
    static void writeObject(const Value& value, ByteArray& output, int depth);
    static ValueList decodeArray(ByteArray& input, int depth);
    static std::shared_ptr<Dict> decodeObject(ByteArray& input, int depth);
    static void encodeArray(const ValueList& list, ByteArray& output, int depth);
    static void encodeObject(const Dict& dict, ByteArray& output, int depth);
};

} // namespace zuvo
