// SPDX-License-Identifier: GPL-3.0-or-later
#include "kiwabi/messages/QuillyMessageFactory.h"

#include "kiwabi/messages/Config.h"

namespace kiwabi {

int QuillyMessageFactory::ProtocolID = 0;

std::shared_ptr<zuvo::ZuvoMessage> QuillyMessageFactory::readMessage(zuvo::ByteArray& input) {
    // The type is consumed from the input even when it is not Config's and the caller gets null.
    unsigned type = input.readUnsignedShort();
    if (type == Config::MessageID) return Config::decode(input);
    return nullptr;
}

} // namespace kiwabi
