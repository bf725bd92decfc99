// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/messages/ZuvoMessage.h"

#include <gtest/gtest.h>

#include <cmath>

#include "HexBytes.h"
#include "zuvo/Dict.h"
#include "zuvo/Long.h"
#include "zuvo/ObjectID.h"

using testing_hex::buffer;
using testing_hex::hex;
using zuvo::ByteArray;
using zuvo::Dict;
using zuvo::Long;
using zuvo::ObjectID;
using zuvo::Value;
using zuvo::ZuvoMessage;

namespace {

// A message of a test protocol (id 7): an optional id, a count and an optional name.
class Probe : public ZuvoMessage {
public:
    // The type number that follows the protocol id on the wire; ProbeFactory compares against the
    // same constant.
    static constexpr unsigned MessageID = 9;
    std::optional<ObjectID> Ident;
    // A default that no test body sends, so a count missing from the bytes can be told from one
    // that was read.
    std::int32_t Count = -5;
    // No value and an empty text are different things here, and both have to survive writing and
    // reading.
    std::optional<std::string> Name;

    int getProtocolID() const override { return 7; }
    unsigned getMessageType() const override { return MessageID; }
    std::string getName() const override { return "Probe"; }
    // Fields are read in the order they were written, each only if the body still has bytes. The
    // nesting lets a shorter body stop after any field, and the later ones keep their defaults.
    void readExternal(ByteArray& input) override {
        BodyReader body(input);
        if (body.more()) {
            Ident = readNullID(input);
            if (body.more()) {
                Count = input.readInt();
                if (body.more()) Name = readNullString(input);
            }
        }
        // Moves the stream to the end that the length announced, past fields this class does not
        // know, so that the next value is read from the right place.
        body.finish();
    }
    // Has to write the fields in the order readExternal expects. The start is kept because the
    // length can be filled in only when the whole body has been written, and the stream may hold
    // other data before it.
    void writeExternal(ByteArray& output) const override {
        std::size_t start = beginBody(output);
        writeNullID(Ident, output);
        output.writeInt(Count);
        writeNullString(Name, output);
        endBody(output, start);
    }
};

class ProbeFactory : public zuvo::ZuvoMessageBaseFactory {
public:
    int getProtocolID() const override { return 7; }
    std::shared_ptr<ZuvoMessage> readMessage(ByteArray& input) override {
        // The type is consumed even when it is not known. Null then tells the caller that no
        // message was made, and the unread body is left for it to skip.
        if (input.readUnsignedShort() != Probe::MessageID) return nullptr;
        auto m = std::make_shared<Probe>();
        m->readExternal(input);
        return m;
    }
};

std::string written(const Value& v) {
    ByteArray out;
    ZuvoMessage::writeObject(v, out);
    return hex(out);
}

// Turns 24 hex digits into the 12 raw bytes of an id; the string holds bytes, not the digits.
ObjectID idOf(const std::string& hexDigits) {
    auto b = testing_hex::bytes(hexDigits);
    return ObjectID(std::string(b.begin(), b.end()));
}

} // namespace

TEST(ZuvoMessageValues, WriteObjectPicksTheTagsOfTheRules) {
    auto emptyDict = Dict::create();
    auto oneKey = Dict::create();
    oneKey->set("k", true);
    struct Case {
        Value value;
        const char* bytes;
    };
    // Whole numbers take the smallest fitting rule: 0 and 1 are a bare tag, others up to
    // 4294967295 use tag 09, and negative ones down to -2147483648 use tag 08. One step outside
    // that range, as with -2147483649 or 4294967296, the value becomes a double with tag 0C, as
    // fractions do. Lists carry a count, while maps carry none and end with an empty key, 00 00.
    const Case cases[] = {
        {Value(), "00"},
        {Value::undefined(), "00"},
        {0, "02"},
        {1, "05"},
        {7, "09 00 00 00 07"},
        {4294967295.0, "09 FF FF FF FF"},
        {-1, "08 FF FF FF FF"},
        {-2147483648.0, "08 80 00 00 00"},
        {-2147483649.0, "0C C1 E0 00 00 00 20 00 00"},
        {4294967296.0, "0C 41 F0 00 00 00 00 00 00"},
        {0.5, "0C 3F E0 00 00 00 00 00 00"},
        {Long(1, 2), "0A 00 00 00 01 00 00 00 02"},
        {"ab", "0D 00 02 61 62"},
        {"", "0D 00 00"},
        {true, "0E"},
        {false, "0F"},
        {Value(zuvo::ValueList{}), "10 00 00"},
        {Value::list({1, "a", Value()}), "10 00 03 05 0D 00 01 61 00"},
        {Value(zuvo::Bytes{1, 2, 0}), "12 00 03 01 02 00"},
        {Value(ObjectID()), "14 30 30 30 30 30 30 30 30 30 30 30 30"},
        {Value::date(1000), "15 00 00 00 00 00 00 03 E8"},
        {Value::date(-1), "15 FF FF FF FF FF FF FF FF"},
        {Value(emptyDict), "11 00 00"},
        {Value(oneKey), "11 00 01 6B 0E 00 00"},
    };
    for (const Case& c : cases) EXPECT_EQ(written(c.value), c.bytes) << c.value.toString();
}

TEST(ZuvoMessageValues, ReadObjectDecodesEveryTag) {
    struct Case {
        const char* bytes;
        Value expected;
        std::size_t consumed;
    };
    // The reader accepts more than the writer produces: tags 01 to 03 all give 0, 04 to 06 all
    // give 1, 07 is a signed 16-bit number and 0B a 32-bit float. The spare bytes after many of
    // the values show that the reader stops where the value ends.
    const Case cases[] = {
        {"00 FF", Value(), 1},
        {"01 FF", 0, 1},
        {"02 FF", 0, 1},
        {"03 FF", 0, 1},
        {"04 FF", 1, 1},
        {"05 FF", 1, 1},
        {"06 FF", 1, 1},
        {"07 FF FE", -2, 3},
        {"08 FF FF FF FE", -2, 5},
        {"09 FF FF FF FE", 4294967294.0, 5},
        {"0A FF FF FF FF FF FF FF FF", Long(-1, 0xFFFFFFFFu), 9},
        {"0B 3F C0 00 00", 1.5, 5},
        {"0C 3F E0 00 00 00 00 00 00", 0.5, 9},
        {"0D 00 03 61 62 63 FF", "abc", 6},
        {"0E", true, 1},
        {"0F", false, 1},
        {"10 00 02 05 0E", Value::list({1, true}), 5},
        {"12 00 02 AA BB", Value(zuvo::Bytes{0xAA, 0xBB}), 5},
        {"12 00 00", Value(zuvo::Bytes{}), 3},
        {"12 FF FF AA", Value(zuvo::Bytes{}), 3}, // a negative length reads as empty
        {"14 00 01 02 03 04 05 06 07 08 09 0A 0B", Value(idOf("000102030405060708090A0B")), 13},
        {"15 00 00 00 00 00 00 03 E8", Value::date(1000), 9},
        {"16 01 02", Value(), 1}, // unknown tags give nothing and consume nothing more
        {"7F 01 02", Value(), 1},
        {"FF 01 02", Value(), 1},
        {"80", Value(), 1},
    };
    for (const Case& c : cases) {
        ByteArray in = buffer(c.bytes);
        Value v = ZuvoMessage::readObject(in);
        EXPECT_EQ(v, c.expected) << c.bytes << " gave " << v.toString();
        // The type is compared as well, so the check does not depend on how == treats values of
        // different kinds.
        EXPECT_EQ(v.type(), c.expected.type()) << c.bytes;
        EXPECT_EQ(in.position(), c.consumed) << c.bytes;
    }
}

TEST(ZuvoMessageValues, MapsAndNestedValuesRoundTrip) {
    auto inner = Dict::create();
    inner->set("n", -3);
    inner->set("when", Value::date(1700000000000.0));
    inner->set("id", Value(idOf("0102030405060708090a0b0c")));
    auto outer = Dict::create();
    // Mixes a map, a text, a Long and a fraction, so that each element has to end exactly where
    // the next one begins.
    outer->set("list", Value::list({Value(inner), "x", Long::fromNumber(-2), 3.25}));
    outer->set("bytes", Value(zuvo::Bytes{9, 8, 7}));
    outer->set("none", Value());

    ByteArray out;
    ZuvoMessage::writeObject(Value(outer), out);
    out.writeByte(0x42); // what follows the value is found where it ends
    // Reading and writing share one position, so it goes back to the start before the value is
    // read.
    out.setPosition(0);
    Value back = ZuvoMessage::readObject(out);
    EXPECT_EQ(out.readByte(), 0x42);

    ASSERT_TRUE(back.isDict());
    auto d = back.asDict();
    EXPECT_EQ(d->size(), 3u);
    // A key whose value is none is still written and read back as a key of its own; it is not
    // dropped.
    EXPECT_TRUE(d->hasOwn("none"));
    EXPECT_TRUE(d->get("none").isNone());
    EXPECT_EQ(d->get("bytes"), Value(zuvo::Bytes{9, 8, 7}));
    const auto& list = d->get("list").asList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1], "x");
    // -2 is held as High -1 and Low 4294967294, because -1 * 4294967296 + 4294967294 = -2.
    EXPECT_TRUE(list[2].asLong().equals(Long(-1, 0xFFFFFFFEu)));
    EXPECT_EQ(list[3], 3.25);
    auto in = list[0].asDict();
    EXPECT_EQ(in->get("n"), -3);
    EXPECT_EQ(in->get("when"), Value::date(1700000000000.0));
    EXPECT_EQ(in->get("id").asObjectID().toString(), "0102030405060708090a0b0c");
}

TEST(ZuvoMessageValues, MessagesTravelAsValuesThroughTheirProtocol) {
    // The registry is shared by the whole process, so the factory for protocol 7 stays in place
    // for tests that run later.
    ZuvoMessage::registerProtocol(std::make_shared<ProbeFactory>());
    ASSERT_TRUE(ZuvoMessage::getMessageFactory(7));
    EXPECT_FALSE(ZuvoMessage::getMessageFactory(6));
    // The protocol id takes one byte on the wire, so 300 could not be sent; looking it up gives
    // null.
    EXPECT_FALSE(ZuvoMessage::getMessageFactory(300));

    auto probe = std::make_shared<Probe>();
    probe->Count = 12;
    probe->Name = "hi";
    ByteArray out;
    ZuvoMessage::writeObject(ZuvoMessage::toValue(probe), out);
    // Tag 19, protocol 7, type 9, then the body (length 12).
    EXPECT_EQ(hex(out), "13 07 00 09 00 0C 00 00 00 00 0C 01 00 02 68 69");

    // A message of a protocol nobody registered, then a message type the protocol does not
    // receive: both read as none and are skipped whole, so the next value still reads.
    out.writeByte(ZuvoMessage::TYPE_MESSAGE);
    out.writeByte(99);
    out.writeShort(1);
    // The length counts its own two bytes, so 4 leaves two for the body, the BE EF that follows.
    out.writeShort(4);
    out.writeShort(0xBEEF);
    out.writeByte(ZuvoMessage::TYPE_MESSAGE);
    out.writeByte(7);
    // ProbeFactory reads this type, finds it is not 9 and returns null with the body untouched.
    // The length 3 then tells the reader to pass over one more byte.
    out.writeShort(8);
    out.writeShort(3);
    out.writeByte(0xEE);
    ZuvoMessage::writeObject("after", out);

    out.setPosition(0);
    auto back = ZuvoMessage::fromValue(ZuvoMessage::readObject(out));
    ASSERT_TRUE(back);
    auto* p = dynamic_cast<Probe*>(back.get());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Count, 12);
    EXPECT_EQ(p->Name, "hi");
    EXPECT_FALSE(p->Ident);
    // One none for the unregistered protocol and one for the unknown type. Had either body been
    // skipped by a wrong amount, the text after them would not read.
    EXPECT_TRUE(ZuvoMessage::readObject(out).isNone());
    EXPECT_TRUE(ZuvoMessage::readObject(out).isNone());
    EXPECT_EQ(ZuvoMessage::readObject(out), "after");
}

TEST(ZuvoMessageBodies, OlderAndNewerBodiesReadToTheirEnd) {
    struct Case {
        const char* what;
        const char* bytes;
        bool ident;
        std::int32_t count;
        std::optional<std::string> name;
        // Where the stream has to stand afterwards, counted from the start of the length: at the
        // end of the body, before any byte of the next value.
        std::size_t end;
    };
    // The bar marks the end of a body that is followed by other data. With 00 13 = 19 the body
    // holds 2 + 1 + 12 + 4 bytes and stops before the name. With 00 0D = 13 the known fields end
    // at 11, and the two EE bytes are passed over to reach 13.
    const Case cases[] = {
        {"only the length", "00 02 | FF", false, -5, std::nullopt, 2},
        {"an absent id", "00 03 00 | FF", false, -5, std::nullopt, 3},
        {"id and count", "00 13 01 30 31 32 33 34 35 36 37 38 39 41 42 00 00 00 07", true, 7, std::nullopt, 19},
        {"every field", "00 0B 00 00 00 00 01 01 00 01 7A", false, 1, "z", 11},
        {"every field and two more bytes", "00 0D 00 00 00 00 01 01 00 01 7A EE EE | FF", false, 1, "z", 13},
        {"a length below 2 counts as 2", "00 00 | FF", false, -5, std::nullopt, 2},
        {"an empty but present name", "00 0A 00 00 00 00 02 01 00 00", false, 2, "", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteArray in = buffer(c.bytes);
        Probe m;
        m.readExternal(in);
        EXPECT_EQ(m.Ident.has_value(), c.ident);
        EXPECT_EQ(m.Count, c.count);
        // Compares optionals, so an empty name that was sent does not pass for a missing one.
        EXPECT_EQ(m.Name, c.name);
        EXPECT_EQ(in.position(), c.end);
    }
}

TEST(ZuvoMessageBodies, WrittenBodiesCountThemselvesAndReadBack) {
    Probe m;
    m.Ident = idOf("ffeeddccbbaa998877665544");
    m.Count = -1;
    m.Name = "";
    ByteArray bytes = m.toBytes();
    // toBytes hands the array back rewound, which is why readExternal can use it below without
    // setting the position.
    EXPECT_EQ(bytes.position(), 0u);
    // 00 16 is 22: 2 for the length, 1 + 12 for the id, 4 for the count and 1 + 2 for a name that
    // is present but empty.
    EXPECT_EQ(hex(bytes), "00 16 01 FF EE DD CC BB AA 99 88 77 66 55 44 FF FF FF FF 01 00 00");
    Probe back;
    back.readExternal(bytes);
    EXPECT_EQ(back.Ident, m.Ident);
    EXPECT_EQ(back.Count, -1);
    EXPECT_EQ(back.Name, std::optional<std::string>(""));

    // Bodies written after other data start where the stream stands.
    ByteArray out;
    out.writeByte(0xAB);
    Probe plain;
    // The length is 2 + 1 + 4 + 1 = 8 and leaves out the AB before it. FF FF FF FB is the default
    // count of -5.
    plain.writeExternal(out);
    EXPECT_EQ(hex(out), "AB 00 08 00 FF FF FF FB 00");

    Probe huge;
    // The name alone would fit a 16-bit count, but the body comes to 2 + 1 + 4 + 1 + 2 + 65530 =
    // 65540 bytes, more than the 65535 its length can express.
    huge.Name = std::string(65530, 'x');
    ByteArray tooLong;
    EXPECT_THROW(huge.writeExternal(tooLong), platform::RangeError);
}

// Bytes that do not hold what they announce fail with an exception the caller can catch, and
// the reader never looks outside the buffer.
TEST(ZuvoMessageBodies, BadBytesFailCleanly) {
    // In the fifth entry the buffer does hold the whole id, but the length 7 ends the body after
    // four of its bytes. Reading has to fail at the body's end even though more bytes could be
    // had.
    const char* bodies[] = {
        "",                         // nothing at all
        "00",                       // half a length
        "00 0A 00 00 00",           // a length past the end
        "00 05 01 30 31",           // an id that runs past the body and the buffer
        "00 07 01 30 31 32 33 34 35 36 37 38 39 41 42 00 00 00 07", // an id that runs past the body
        "00 0A 00 00 00 00 01 01 00 09 7A", // a name longer than the body
    };
    for (const char* b : bodies) {
        ByteArray in = buffer(b);
        Probe m;
        EXPECT_THROW(m.readExternal(in), platform::Error) << b;
        EXPECT_LE(in.position(), in.length()) << b;
    }
    // No protocol is registered here, so the message entry has to fail whether or not another test
    // has already added a factory for protocol 7.
    const char* values[] = {
        "0D 00 05 61",       // a text shorter than its count
        "10 00 03 05 05",    // a list shorter than its count
        "11 00 01 6B",       // a map key with no value
        "11 00 01 6B 0E",    // a map without its ending
        "12 00 05 01",       // bytes shorter than their length
        "14 01 02",          // a short id
        "13 07 00 09 00 20", // a message body past the end
        "0A 00 00",          // a short Long
    };
    for (const char* v : values) {
        ByteArray in = buffer(v);
        EXPECT_THROW(ZuvoMessage::readObject(in), platform::Error) << v;
    }
    // Nesting deeper than any real message is refused rather than exhausting the stack.
    ByteArray deep;
    // Each round opens a list whose single element is the next list, so reading would go 100000
    // levels deep. RangeError is asked for by name, to tell the depth limit from simply running
    // out of bytes.
    for (int i = 0; i < 100000; ++i) {
        deep.writeByte(ZuvoMessage::TYPE_ARRAY);
        deep.writeShort(1);
    }
    deep.setPosition(0);
    EXPECT_THROW(ZuvoMessage::readObject(deep), platform::RangeError);
}

TEST(ZuvoMessageValues, LongAndObjectIDForms) {
    EXPECT_EQ(Long(0, 255).toString(), "0xff");
    EXPECT_EQ(Long(1, 0).toString(), "0x100000000");
    // High is signed but is printed as its unsigned bits, so -1 shows as ffffffff, and Low is
    // padded to eight digits behind it.
    EXPECT_EQ(Long(-1, 5).toString(), "0xffffffff00000005");
    EXPECT_EQ(Long().toString(), "0x0");
    Long minusOne = Long::fromNumber(-1);
    EXPECT_EQ(minusOne.High, -1);
    // The value is High * 4294967296 + Low, so -1 needs Low at its maximum: -4294967296 +
    // 4294967295 = -1.
    EXPECT_EQ(minusOne.Low, 4294967295u);
    EXPECT_EQ(minusOne.asNumber(), -1);
    EXPECT_TRUE(Long::fromNumber(4294967297.0).equals(Long(1, 1)));
    // 2^53 - 1, the top of the range in which a double holds every whole number exactly.
    EXPECT_EQ(Long::fromNumber(9007199254740991.0).asNumber(), 9007199254740991.0);

    ByteArray out;
    Long::writeLong(minusOne, out);
    // An absent Long is written as eight zero bytes and so cannot be told from the value 0 when
    // read.
    Long::writeLong(std::nullopt, out);
    // The byte order turns the whole eight bytes around: Low comes first and each half is
    // reversed, giving 02 00 00 00 01 00 00 00.
    out.setEndian(ByteArray::Endian::LITTLE_ENDIAN_ORDER);
    Long(1, 2).writeExternal(out);
    EXPECT_EQ(hex(out), "FF FF FF FF FF FF FF FF 00 00 00 00 00 00 00 00 02 00 00 00 01 00 00 00");
    // The two big-endian values take 8 bytes each, so the little-endian one starts at 16 and is
    // read with the order still set.
    out.setPosition(16);
    EXPECT_TRUE(Long::readLong(out).equals(Long(1, 2)));

    EXPECT_EQ(ObjectID().toString(), "303030303030303030303030");
    // Includes 00, 80 and FF to show that an id is raw bytes, neither cut at a zero nor changed as
    // text.
    ByteArray idBytes = buffer("00 7F 80 FF 01 02 03 04 05 06 07 08");
    ObjectID id = ObjectID::readObjectID(idBytes);
    EXPECT_EQ(id.toString(), "007f80ff0102030405060708");
    ByteArray again;
    ObjectID::writeObjectID(id, again);
    EXPECT_EQ(again, buffer("00 7F 80 FF 01 02 03 04 05 06 07 08"));
    EXPECT_TRUE(id.equals(idOf("007f80ff0102030405060708")));
    EXPECT_FALSE(id.equals(ObjectID()));
}

// Any bytes at all: reading either gives a value or throws one of the stream's errors.
TEST(ZuvoMessageValues, RandomBytesNeverEscapeAsAnythingButStreamErrors) {
    // Lets tag 19 with protocol 7 reach Probe's own reading code, whatever order the tests run in.
    ZuvoMessage::registerProtocol(std::make_shared<ProbeFactory>());
    // A fixed seed gives the same bytes in every run, so a failing round can be repeated.
    std::uint32_t seed = 12345;
    auto next = [&] {
        // The unsigned product wraps at 32 bits by design. The top byte is taken because the low
        // bits of such a generator repeat after short cycles.
        seed = seed * 1664525u + 1013904223u;
        return std::uint8_t(seed >> 24);
    };
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 63, so the empty buffer is tried as well.
        std::vector<std::uint8_t> b(next() % 64);
        for (auto& x : b) x = next();
        // Half the time start with a known tag, so that the decoders beyond the tag are reached.
        if (!b.empty() && round % 2) b[0] = std::uint8_t(next() % 22);
        ByteArray in(b);
        try {
            // The value itself does not matter. Only platform::Error is caught, so any other
            // exception ends the test as a failure.
            ZuvoMessage::readObject(in);
        } catch (const platform::Error&) {
        }
        ASSERT_LE(in.position(), in.length());
    }
}
