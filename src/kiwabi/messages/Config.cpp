// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/messages/Config.h"

#include "kiwabi/messages/QuillyMessageFactory.h"

namespace kiwabi {

// The body is read into a record built with the defaults, a null PlayerID and a RefreshPeriod of
// 0, so a field the input does not carry keeps them.
std::shared_ptr<Config> Config::decode(zuvo::ByteArray& input) {
    auto m = std::make_shared<Config>();
    m->readExternal(input);
    return m;
}

int Config::getProtocolID() const { return QuillyMessageFactory::ProtocolID; }
zuvo::ZuvoProtocolClass Config::getProtocolClass() const { return &QuillyMessageFactory::create; }

void Config::readExternal(zuvo::ByteArray& input) {
    BodyReader body(input);
    // RefreshPeriod is looked for only after PlayerID was read, so a new field belongs last, here
    // and in writeExternal().
    if (body.more()) {
        PlayerID = readNullID(input);
        if (body.more()) RefreshPeriod = input.readInt();
    }
    body.finish();
}

void Config::writeExternal(zuvo::ByteArray& output) const {
    std::size_t start = beginBody(output);
    writeNullID(PlayerID, output);
    output.writeInt(RefreshPeriod);
    endBody(output, start);
}

std::string Config::toString() const {
    return "Config{PlayerID:" + fieldText(PlayerID) + ", RefreshPeriod:" + std::to_string(RefreshPeriod) + "}";
}

} // namespace kiwabi
