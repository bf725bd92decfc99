// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The app's protocol: it receives one message type, 2 (Config); GetConfig (1) is only sent.
#include <memory>

#include "zuvo/messages/ZuvoMessageBaseFactory.h"

namespace kiwabi {

class QuillyMessageFactory : public zuvo::ZuvoMessageBaseFactory {
public:
    // The protocol id every message of the protocol answers; set by the constructor.
    static int ProtocolID;

    explicit QuillyMessageFactory(int protocolID = 0) { ProtocolID = protocolID; }
    // What the messages' getProtocolClass() answers.
    static std::shared_ptr<zuvo::ZuvoMessageBaseFactory> create(int protocolID) {
        return std::make_shared<QuillyMessageFactory>(protocolID);
    }

    int getProtocolID() const override { return ProtocolID; }
    std::shared_ptr<zuvo::ZuvoMessage> readMessage(zuvo::ByteArray& input) override;
};

} // namespace kiwabi
