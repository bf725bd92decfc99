// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A protocol's message factory: reads a u16 message type and, for a type the protocol can
// receive, the message that follows. The base receives nothing.
#include <memory>

namespace zuvo {

class ByteArray;
class ZuvoMessage;

class ZuvoMessageBaseFactory {
public:
    virtual ~ZuvoMessageBaseFactory() = default;
    virtual int getProtocolID() const { return 0; }
    // None for a type the protocol does not receive, having consumed only the 2 type bytes.
    virtual std::shared_ptr<ZuvoMessage> readMessage(ByteArray& input);
};

// What getProtocolClass() answers: makes a protocol's factory with the given protocol id.
using ZuvoProtocolClass = std::shared_ptr<ZuvoMessageBaseFactory> (*)(int protocolID);

} // namespace zuvo
