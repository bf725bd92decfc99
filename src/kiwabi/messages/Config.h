// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The configuration record the server answers with and the app keeps on the device.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "zuvo/messages/ZuvoMessage.h"

namespace kiwabi {

class Config : public zuvo::ZuvoMessage {
public:
    static constexpr unsigned MessageID = 2;

    std::optional<zuvo::ObjectID> PlayerID; // the id the server assigns to this installation
    std::int32_t RefreshPeriod = 0;         // ms after the last successful fetch before the next one

    explicit Config(std::optional<zuvo::ObjectID> playerID = std::nullopt, std::int32_t refreshPeriod = 0)
        : PlayerID(std::move(playerID)), RefreshPeriod(refreshPeriod) {}

    static std::shared_ptr<Config> decode(zuvo::ByteArray& input);

    int getProtocolID() const override;
    zuvo::ZuvoProtocolClass getProtocolClass() const override;
    unsigned getMessageType() const override { return MessageID; }
    std::string getName() const override { return "Config"; }
    void readExternal(zuvo::ByteArray& input) override;
    void writeExternal(zuvo::ByteArray& output) const override;
    // "Config{PlayerID:<24 hex digits or null>, RefreshPeriod:<decimal>}"
    std::string toString() const override;
};

} // namespace kiwabi
