// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/messages/ZuvoMessage.h"

#include <cmath>

#include "platform/Error.h"

namespace zuvo {

// Encodes and decodes values as a tag byte followed by the payload, and frames message bodies with
// a length. The public readers and writers start at depth 0 and hand over to private overloads
// that call each other for nested lists and maps, raising the depth at each level. A nested
// message goes through the registry here: its protocol id picks the factory that reads it. Bodies
// are framed by beginBody and endBody when writing and by BodyReader when reading, so a reader can
// step over what it does not know.
std::vector<std::shared_ptr<ZuvoMessageBaseFactory>> ZuvoMessage::Protocols(1);
std::vector<Value> ZuvoMessage::ProtocolHandlers(1);

namespace {

// The outermost value has depth 0, so a value inside 64 lists is still accepted and one inside 65
// is refused. Reading and writing share the limit.
void checkDepth(int depth) {
    if (depth > ZuvoMessage::MAX_DEPTH) throw platform::RangeError("Message values nested too deeply");
}

// Moves past a message body without reading it: its u16 length counts its own 2 bytes.
void skipBody(ByteArray& input) {
    std::size_t start = input.position();
    std::size_t n = input.readUnsignedShort();
    // With start 4 and a length of 10 the body ends at 14. A length of 0 or 1 is raised to 2,
    // because the length field itself has already been read.
    std::size_t end = start + std::max<std::size_t>(n, 2);
    if (end > input.length()) throw EOFError();
    input.setPosition(end);
}

} // namespace

ByteArray ZuvoMessage::toBytes() const {
    ByteArray out;
    writeExternal(out);
    out.setPosition(0);
    return out;
}

Value ZuvoMessage::toValue(std::shared_ptr<ZuvoMessage> message) {
    return Value::object(std::move(message), VALUE_TYPE);
}

std::shared_ptr<ZuvoMessage> ZuvoMessage::fromValue(const Value& value) {
    // The type name is the only thing that tells a message from other objects, so it has to match
    // before the cast. Anything else gives null.
    if (!value.isObject() || value.asObject().TypeName != VALUE_TYPE) return nullptr;
    return value.objectAs<ZuvoMessage>();
}

// Stores the factory and its handler under the same index; a second registration for an id
// replaces the first. A null factory is ignored. Ids stop at 255 because writeObject sends the
// protocol id as one byte.
void ZuvoMessage::registerProtocol(std::shared_ptr<ZuvoMessageBaseFactory> factory, Value handler) {
    if (!factory) return;
    int id = factory->getProtocolID();
    if (id < 0 || id > 255) throw platform::RangeError("Protocol id out of range: " + std::to_string(id));
    // Both lists grow together so that one index serves both. Registering id 5 in fresh lists
    // resizes them to 6 and leaves slots 1 to 4 empty, which getMessageFactory reports as null.
    if (Protocols.size() <= std::size_t(id)) {
        Protocols.resize(id + 1);
        ProtocolHandlers.resize(id + 1);
    }
    Protocols[id] = std::move(factory);
    ProtocolHandlers[id] = std::move(handler);
}

std::shared_ptr<ZuvoMessageBaseFactory> ZuvoMessage::getMessageFactory(int id) {
    if (id < 0 || std::size_t(id) >= Protocols.size()) return nullptr;
    return Protocols[id];
}

// ---- message bodies

std::size_t ZuvoMessage::beginBody(ByteArray& output) {
    std::size_t start = output.position();
    // Reserves the two bytes that endBody fills in. The returned start must be handed to endBody
    // on the same buffer.
    output.writeShort(0);
    return start;
}

void ZuvoMessage::endBody(ByteArray& output, std::size_t start) {
    std::size_t end = output.position();
    // The count includes the length field: a body begun at 4 with four bytes of fields ends at 10
    // and gets length 6. An empty body has length 2.
    std::size_t n = end - start;
    if (n > MAX_BODY) throw platform::RangeError("Message body longer than 65535 bytes: " + std::to_string(n));
    output.setPosition(start);
    output.writeShort(int(n));
    // Back to the end, so that whatever is written next follows the body instead of overwriting
    // its fields.
    output.setPosition(end);
}

ZuvoMessage::BodyReader::BodyReader(ByteArray& input) : input_(input) {
    std::size_t start = input.position();
    std::size_t n = input.readUnsignedShort();
    // A length below 2 cannot count its own bytes; reading goes on after the length, never
    // back before it.
    end_ = start + std::max<std::size_t>(n, 2);
    if (end_ > input.length()) {
        // Rewinds to the length, so a caller that catches the error finds the stream where it was
        // before.
        input.setPosition(start);
        throw EOFError();
    }
}

void ZuvoMessage::BodyReader::finish() {
    // more() is only checked between fields, so a field that begins inside the body can still read
    // beyond it; that shows up here. Otherwise the position jumps to the end, past any unread
    // fields.
    if (input_.position() > end_) throw platform::RangeError("Message field runs past the end of its body");
    input_.setPosition(end_);
}

void ZuvoMessage::writeNullString(const std::optional<std::string>& text, ByteArray& output) {
    // The flag keeps an absent text apart from an empty one: absent is the flag alone, empty is
    // the flag followed by a zero length.
    output.writeBoolean(text.has_value());
    if (text) output.writeUTF(*text);
}

std::optional<std::string> ZuvoMessage::readNullString(ByteArray& input) {
    if (!input.readBoolean()) return std::nullopt;
    return input.readUTF();
}

void ZuvoMessage::writeNullID(const std::optional<ObjectID>& id, ByteArray& output) {
    output.writeBoolean(id.has_value());
    if (id) id->writeExternal(output);
}

std::optional<ObjectID> ZuvoMessage::readNullID(ByteArray& input) {
    if (!input.readBoolean()) return std::nullopt;
    return ObjectID::readObjectID(input);
}

// ---- tagged values

Value ZuvoMessage::readObject(ByteArray& input) {
    return readObject(input, 0);
}
void ZuvoMessage::writeObject(const Value& value, ByteArray& output) {
    writeObject(value, output, 0);
}
ValueList ZuvoMessage::decodeArray(ByteArray& input) {
    return decodeArray(input, 0);
}
void ZuvoMessage::encodeArray(const ValueList& list, ByteArray& output) {
    encodeArray(list, output, 0);
}
std::shared_ptr<Dict> ZuvoMessage::decodeObject(ByteArray& input) {
    return decodeObject(input, 0);
}
void ZuvoMessage::encodeObject(const Dict& dict, ByteArray& output) {
    encodeObject(dict, output, 0);
}

// Reads one tag byte and then exactly the payload that belongs to it. It accepts more tags than
// writeObject produces: the short, float and S and L forms of zero and one are read but not
// written by it.
Value ZuvoMessage::readObject(ByteArray& input, int depth) {
    checkDepth(depth);
    switch (input.readByte()) {
    case TYPE_NULL:
        return Value();
    case TYPE_S_ZERO:
    case TYPE_I_ZERO:
    case TYPE_L_ZERO:
        return Value(0);
    case TYPE_S_ONE:
    case TYPE_I_ONE:
    case TYPE_L_ONE:
        return Value(1);
    case TYPE_SHORT:
        return Value(int(input.readShort()));
    case TYPE_INT:
        return Value(input.readInt());
    case TYPE_UINT:
        return Value(input.readUnsignedInt());
    case TYPE_LONG:
        return Value(Long::readLong(input));
    case TYPE_FLOAT:
        return Value(input.readFloat());
    case TYPE_DOUBLE:
        return Value(input.readDouble());
    case TYPE_STRING:
        return Value(input.readUTF());
    case TYPE_TRUE:
        return Value(true);
    case TYPE_FALSE:
        return Value(false);
    case TYPE_ARRAY:
        // The elements count as one level deeper than the list itself, which is what makes
        // checkDepth stop runaway nesting.
        return Value(decodeArray(input, depth + 1));
    case TYPE_DICT:
        return Value(decodeObject(input, depth + 1));
    case TYPE_BYTES: {
        // The length is a signed short, which is why writeObject refuses more than 32767 bytes.
        // Zero or a negative length gives an empty byte string.
        int n = input.readShort();
        if (n <= 0) return Value(Bytes{});
        return Value(input.readBytes(std::size_t(n)));
    }
    case TYPE_MESSAGE: {
        int protocol = input.readUnsignedByte();
        auto factory = getMessageFactory(protocol);
        std::shared_ptr<ZuvoMessage> message;
        if (factory) {
            // A factory that does not receive the type returns null after taking just the two type
            // bytes. The branch without a factory reads the same two bytes, so in both cases
            // skipBody starts at the body's length.
            message = factory->readMessage(input);
        } else {
            input.readUnsignedShort(); // the type; nobody here can read it
        }
        // A message nobody receives is skipped whole, so the values after it still read.
        if (!message) {
            skipBody(input);
            return Value();
        }
        return toValue(std::move(message));
    }
    case TYPE_ID:
        return Value(ObjectID::readObjectID(input));
    case TYPE_DATE:
        return Value::date(Long::readLong(input).asNumber());
    default:
        return Value(); // an unknown tag: no value, nothing more consumed
    }
}

// Writes the tag and payload that readObject expects. The size checks for texts and byte strings
// come before their tag, but a failure inside a list or map leaves what was already written in the
// output.
void ZuvoMessage::writeObject(const Value& value, ByteArray& output, int depth) {
    checkDepth(depth);
    switch (value.type()) {
    case Value::Type::None:
    case Value::Type::Undefined:
        output.writeByte(TYPE_NULL);
        return;
    case Value::Type::Number: {
        double n = value.asNumber();
        // Whole numbers take the smallest fitting form: 1 is a tag alone, 5 a UINT, -5 an INT.
        // 1.5, 4294967296, NaN and the infinities do not fit and go out as DOUBLE.
        if (std::isfinite(n) && n == std::floor(n) && n >= 0 && n <= 4294967295.0) {
            if (n == 0)
                output.writeByte(TYPE_I_ZERO);
            else if (n == 1)
                output.writeByte(TYPE_I_ONE);
            else {
                output.writeByte(TYPE_UINT);
                output.writeUnsignedInt(std::uint32_t(n));
            }
        } else if (std::isfinite(n) && n == std::floor(n) && n < 0 && n >= -2147483648.0) {
            output.writeByte(TYPE_INT);
            output.writeInt(std::int32_t(n));
        } else {
            output.writeByte(TYPE_DOUBLE);
            output.writeDouble(n);
        }
        return;
    }
    case Value::Type::Long:
        output.writeByte(TYPE_LONG);
        value.asLong().writeExternal(output);
        return;
    case Value::Type::Text:
        if (value.asText().size() > 65535) throw platform::RangeError("Text longer than 65535 bytes");
        output.writeByte(TYPE_STRING);
        output.writeUTF(value.asText());
        return;
    case Value::Type::Flag:
        output.writeByte(value.asFlag() ? TYPE_TRUE : TYPE_FALSE);
        return;
    case Value::Type::List:
        output.writeByte(TYPE_ARRAY);
        encodeArray(value.asList(), output, depth + 1);
        return;
    case Value::Type::Bytes: {
        const Bytes& b = value.asBytes();
        if (b.size() > MAX_BYTES) throw platform::RangeError("Byte string longer than 32767 bytes");
        output.writeByte(TYPE_BYTES);
        output.writeShort(int(b.size()));
        output.writeBytes(b.data(), b.size());
        return;
    }
    case Value::Type::ObjectID:
        output.writeByte(TYPE_ID);
        value.asObjectID().writeExternal(output);
        return;
    case Value::Type::Date:
        output.writeByte(TYPE_DATE);
        Long::fromNumber(value.asDate()).writeExternal(output);
        return;
    case Value::Type::Dict:
        output.writeByte(TYPE_DICT);
        encodeObject(*value.asDict(), output, depth + 1);
        return;
    case Value::Type::Object:
        // The layout is the tag, one byte of protocol id, two bytes of message type and then the
        // body, which writeExternal must begin with its length so that a reader can skip it.
        if (auto message = fromValue(value)) {
            int protocol = message->getProtocolID();
            if (protocol < 0 || protocol > 255) throw platform::RangeError("Protocol id out of range");
            output.writeByte(TYPE_MESSAGE);
            output.writeByte(protocol);
            output.writeShort(int(message->getMessageType() & 0xFFFF));
            message->writeExternal(output);
            return;
        }
        // An object that is not a message is written like a function, as an empty map, and so
        // comes back as an empty Dict.
        [[fallthrough]];
    case Value::Type::Function:
        // Other objects have no keys to enumerate: an empty map.
        output.writeByte(TYPE_DICT);
        output.writeShort(0);
        return;
    }
}

ValueList ZuvoMessage::decodeArray(ByteArray& input, int depth) {
    // Elements are read at the depth passed in, which readObject has already raised by one.
    std::size_t n = input.readUnsignedShort();
    ValueList list;
    // Every element takes at least one byte: a count beyond what is left is a lie.
    list.reserve(std::min(n, input.bytesAvailable()));
    for (std::size_t i = 0; i < n; ++i) list.push_back(readObject(input, depth));
    return list;
}

void ZuvoMessage::encodeArray(const ValueList& list, ByteArray& output, int depth) {
    // The count is sent as 16 bits, so a longer list would be cut to a wrong count.
    if (list.size() > MAX_LIST) throw platform::RangeError("List longer than 65535 elements");
    output.writeShort(int(list.size()));
    for (const Value& v : list) writeObject(v, output, depth);
}

std::shared_ptr<Dict> ZuvoMessage::decodeObject(ByteArray& input, int depth) {
    auto dict = Dict::create();
    for (;;) {
        // The map carries no count: an empty key ends it. A map that lacks its end mark runs on
        // until readUTF fails at the end of the buffer.
        std::string key = input.readUTF();
        if (key.empty()) break;
        dict->set(Value(key), readObject(input, depth));
    }
    return dict;
}

void ZuvoMessage::encodeObject(const Dict& dict, ByteArray& output, int depth) {
    for (const auto& [key, value] : dict) {
        // Keys travel as text, so a number used as a key comes back as a text key.
        std::string name = key.isText() ? key.asText() : key.toString();
        // An empty key would end the map early and leave its value to be misread as the next one.
        if (name.empty()) continue;
        if (name.size() > 65535) throw platform::RangeError("Map key longer than 65535 bytes");
        output.writeUTF(name);
        writeObject(value, output, depth);
    }
    // A zero length reads back as the empty key that ends the map; an empty Dict is just these two
    // bytes.
    output.writeShort(0);
}

} // namespace zuvo
