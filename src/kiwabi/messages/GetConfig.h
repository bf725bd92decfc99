// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The request the app sends to the configuration server.
#include <memory>
#include <optional>
#include <string>

#include "zuvo/messages/ZuvoMessage.h"

namespace kiwabi {

class GetConfig : public zuvo::ZuvoMessage {
public:
    static constexpr unsigned MessageID = 1;

    std::optional<zuvo::ObjectID> PlayerID; // the installation's id as last given by the server
    std::optional<std::string> Type;        // the kind of installation ("freepaid")
    std::optional<std::string> Version;     // the app's version text

    explicit GetConfig(std::optional<zuvo::ObjectID> playerID = std::nullopt,
                       std::optional<std::string> type = std::nullopt,
                       std::optional<std::string> version = std::nullopt)
        : PlayerID(std::move(playerID)), Type(std::move(type)), Version(std::move(version)) {}

    static std::shared_ptr<GetConfig> decode(zuvo::ByteArray& input);

    int getProtocolID() const override;
    zuvo::ZuvoProtocolClass getProtocolClass() const override;
    unsigned getMessageType() const override { return MessageID; }
    std::string getName() const override { return "GetConfig"; }
    void readExternal(zuvo::ByteArray& input) override;
    void writeExternal(zuvo::ByteArray& output) const override;
    // "GetConfig{PlayerID:<24 hex digits or null>, Type:<text or null>, Version:<text or null>}"
    std::string toString() const override;
};

} // namespace kiwabi
