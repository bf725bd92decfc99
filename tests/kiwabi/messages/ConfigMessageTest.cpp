// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "HexBytes.h"
#include "kiwabi/messages/Config.h"
#include "kiwabi/messages/GetConfig.h"
#include "kiwabi/messages/QuillyMessageFactory.h"
#include "platform/Error.h"

using kiwabi::Config;
using kiwabi::GetConfig;
using kiwabi::QuillyMessageFactory;
using testing_hex::buffer;
using testing_hex::hex;
using zuvo::ByteArray;
using zuvo::ObjectID;

namespace {

// Turns the digits into raw bytes before building the ID: 24 digits give 12 bytes. The string is
// made from a range, so a zero byte does not end it early.
ObjectID idOf(const std::string& hexDigits) {
    auto b = testing_hex::bytes(hexDigits);
    return ObjectID(std::string(b.begin(), b.end()));
}

const char* ID_HEX = "0102030405060708090a0b0c";

} // namespace

TEST(ConfigMessages, WrittenBodiesAreByteExact) {
    struct Case {
        const char* what;
        std::string written;
        const char* bytes;
    };
    // A body opens with a two-byte length that counts itself. Optional fields follow a flag byte,
    // and texts have a two-byte length of their own, so an empty text (01 00 00) differs from an
    // absent one (00). In the second case 2 + 1 + 11 + 6 = 20, written 00 14. The period has no
    // flag and is a signed four-byte number, high byte first: 3600000 is 00 36 EE 80.
    const Case cases[] = {
        {"GetConfig with every field absent", hex(GetConfig().toBytes()), "00 05 00 00 00"},
        {"GetConfig without PlayerID, \"freepaid\" and a 3-byte version",
         hex(GetConfig(std::nullopt, std::string("freepaid"), std::string("1.0")).toBytes()),
         "00 14 00 01 00 08 66 72 65 65 70 61 69 64 01 00 03 31 2E 30"},
        {"GetConfig with a PlayerID and empty texts", hex(GetConfig(idOf(ID_HEX), "", "").toBytes()),
         "00 15 01 01 02 03 04 05 06 07 08 09 0A 0B 0C 01 00 00 01 00 00"},
        {"Config with a PlayerID", hex(Config(idOf(ID_HEX), 3600000).toBytes()),
         "00 13 01 01 02 03 04 05 06 07 08 09 0A 0B 0C 00 36 EE 80"},
        {"Config without PlayerID, negative period", hex(Config(std::nullopt, -2).toBytes()), "00 07 00 FF FF FF FE"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.written, c.bytes) << c.what;
    // 17 + v bytes for a version of v bytes.
    for (std::size_t v : {0u, 1u, 40u})
        EXPECT_EQ(GetConfig(std::nullopt, std::string("freepaid"), std::string(v, 'x')).toBytes().length(), 17 + v);
}

TEST(ConfigMessages, ShorterAndLongerBodiesRead) {
    struct Case {
        const char* what;
        const char* bytes;
        const char* text;
        std::size_t end;
    };
    // The length decides how far a body reaches. Fields beyond it keep their defaults, and bytes
    // inside it that the reader does not know are skipped: 00 0E is 14, of which 7 are read and 7
    // passed over. The AA lies outside the body.
    const Case cases[] = {
        {"only the length", "00 02 | AA", "Config{PlayerID:null, RefreshPeriod:0}", 2},
        {"an absent PlayerID and no period", "00 03 00 | AA", "Config{PlayerID:null, RefreshPeriod:0}", 3},
        {"both fields", "00 13 01 01 02 03 04 05 06 07 08 09 0A 0B 0C 00 00 00 2A",
         "Config{PlayerID:0102030405060708090a0b0c, RefreshPeriod:42}", 19},
        {"a newer server's fields after the period", "00 0E 00 00 00 00 2A 00 05 68 65 6C 6C 6F | AA",
         "Config{PlayerID:null, RefreshPeriod:42}", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteArray in = buffer(c.bytes);
        auto config = Config::decode(in);
        EXPECT_EQ(config->toString(), c.text);
        // The position must be at the declared end, so that a following message would start in the
        // right place.
        EXPECT_EQ(in.position(), c.end);
    }

    // The last body declares 13 bytes but its fields end after 12; the FF is skipped as part of
    // the body.
    const Case requests[] = {
        {"only the length", "00 02", "GetConfig{PlayerID:null, Type:null, Version:null}", 2},
        {"a PlayerID only", "00 0F 01 01 02 03 04 05 06 07 08 09 0A 0B 0C",
         "GetConfig{PlayerID:0102030405060708090a0b0c, Type:null, Version:null}", 15},
        {"every field and one more byte", "00 0D 00 01 00 01 74 01 00 02 76 31 FF | AA",
         "GetConfig{PlayerID:null, Type:t, Version:v1}", 13},
    };
    for (const Case& c : requests) {
        SCOPED_TRACE(c.what);
        ByteArray in = buffer(c.bytes);
        auto request = GetConfig::decode(in);
        EXPECT_EQ(request->toString(), c.text);
        EXPECT_EQ(in.position(), c.end);
    }
}

TEST(ConfigMessages, RoundTripAndIdentity) {
    Config config(idOf(ID_HEX), 61000);
    ByteArray bytes = config.toBytes();
    Config back;
    back.readExternal(bytes);
    // Must hold before the ID is dereferenced on the next line.
    ASSERT_TRUE(back.PlayerID);
    EXPECT_TRUE(back.PlayerID->equals(*config.PlayerID));
    EXPECT_EQ(back.RefreshPeriod, 61000);

    GetConfig request(idOf(ID_HEX), std::string("freepaid"), std::string("1.0.0 r514"));
    ByteArray rb = request.toBytes();
    auto again = GetConfig::decode(rb);
    // The text shows all three fields, so one comparison covers the whole round trip.
    EXPECT_EQ(again->toString(), "GetConfig{PlayerID:0102030405060708090a0b0c, Type:freepaid, Version:1.0.0 r514}");

    EXPECT_EQ(Config().toString(), "Config{PlayerID:null, RefreshPeriod:0}");
    EXPECT_EQ(GetConfig().getMessageType(), 1u);
    EXPECT_EQ(Config().getMessageType(), 2u);
    EXPECT_EQ(GetConfig().getName(), "GetConfig");
    EXPECT_EQ(Config().getName(), "Config");
    EXPECT_EQ(Config().getProtocolClass(), GetConfig().getProtocolClass());
    // The protocol class is a callable that makes a factory for the protocol ID it is given.
    auto factory = Config().getProtocolClass()(0);
    EXPECT_EQ(factory->getProtocolID(), 0);
    EXPECT_EQ(Config().getProtocolID(), 0);
}

TEST(ConfigMessages, TheFactoryReceivesOnlyConfig) {
    QuillyMessageFactory factory(0);
    // Three messages in a row, a two-byte type before each body: the first takes 2 + 7 = 9 bytes,
    // the second starts at 9 and the third at 16.
    ByteArray config = buffer("00 02 00 07 00 00 00 00 09 | 00 01 00 05 00 00 00 | 00 03 00 02");
    auto m = factory.readMessage(config);
    ASSERT_TRUE(std::dynamic_pointer_cast<Config>(m));
    EXPECT_EQ(std::dynamic_pointer_cast<Config>(m)->RefreshPeriod, 9);
    EXPECT_EQ(config.position(), 9u);
    // GetConfig is only ever sent; it and unknown types read as none after their 2 type bytes.
    EXPECT_FALSE(factory.readMessage(config));
    EXPECT_EQ(config.position(), 11u);
    // The factory left the refused message's five body bytes unread, so the test steps over them
    // from 11 to 16 itself.
    config.setPosition(16);
    EXPECT_FALSE(factory.readMessage(config));
    EXPECT_EQ(config.position(), 18u);
}

// Whatever a server sends, reading it gives a Config, none, or a stream error.
TEST(ConfigMessages, RandomAnswersNeverEscapeAsAnythingButStreamErrors) {
    QuillyMessageFactory factory(0);
    // A fixed seed makes a failing round come up again on the next run.
    std::uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte, because the low bits of such a generator repeat after very few
        // steps.
        return std::uint8_t(seed >> 24);
    };
    int configs = 0;
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> b(next() % 40);
        for (auto& x : b) x = next();
        // Mostly type 2 with a plausible length, so that the body reader is what gets tried.
        if (b.size() >= 4 && round % 4) {
            b[0] = 0;
            b[1] = 2;
            b[2] = 0;
            // Gives 0 to size + 3, while size - 2 bytes are really there, so lengths too small to
            // count themselves and lengths past the end both turn up.
            b[3] = std::uint8_t(next() % (b.size() + 4));
        }
        ByteArray in(b);
        // Stream errors are an accepted answer; an exception of another type leaves the loop and
        // fails the test.
        try {
            if (factory.readMessage(in)) configs++;
        } catch (const platform::Error&) {
        }
        // Checked after an error as well: a failed read must not leave the position past the end.
        ASSERT_LE(in.position(), in.length());
    }
    // Shows that some rounds got through the body reader and did not all end in errors or unknown
    // types.
    EXPECT_GT(configs, 0);
}
