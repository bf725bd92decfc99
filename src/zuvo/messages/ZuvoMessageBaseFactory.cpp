// SPDX-License-Identifier: GPL-3.0-or-later
#include "zuvo/messages/ZuvoMessageBaseFactory.h"

#include "zuvo/ByteArray.h"

namespace zuvo {

// Takes the two type bytes and returns null, leaving the stream at the message body.
std::shared_ptr<ZuvoMessage> ZuvoMessageBaseFactory::readMessage(ByteArray& input) {
    input.readUnsignedShort();
    return nullptr;
}

} // namespace zuvo
