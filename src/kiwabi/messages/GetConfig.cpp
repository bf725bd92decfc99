// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/messages/GetConfig.h"

#include "kiwabi/messages/QuillyMessageFactory.h"

namespace kiwabi {

std::shared_ptr<GetConfig> GetConfig::decode(zuvo::ByteArray& input) {
    auto m = std::make_shared<GetConfig>();
    m->readExternal(input);
    return m;
}

int GetConfig::getProtocolID() const { return QuillyMessageFactory::ProtocolID; }
zuvo::ZuvoProtocolClass GetConfig::getProtocolClass() const { return &QuillyMessageFactory::create; }

void GetConfig::readExternal(zuvo::ByteArray& input) {
    BodyReader body(input);
    // Each later field is read only if the body goes on after the one before. A body that ends
    // after PlayerID leaves Type and Version as they were, null on a message made by decode().
    if (body.more()) {
        PlayerID = readNullID(input);
        if (body.more()) {
            Type = readNullString(input);
            if (body.more()) Version = readNullString(input);
        }
    }
    body.finish();
}

void GetConfig::writeExternal(zuvo::ByteArray& output) const {
    std::size_t start = beginBody(output);
    // Nothing written here names a field, so the order PlayerID, Type, Version has to stay the one
    // readExternal() follows.
    writeNullID(PlayerID, output);
    writeNullString(Type, output);
    writeNullString(Version, output);
    endBody(output, start);
}

std::string GetConfig::toString() const {
    return "GetConfig{PlayerID:" + fieldText(PlayerID) + ", Type:" + fieldText(Type) +
           ", Version:" + fieldText(Version) + "}";
}

} // namespace kiwabi
