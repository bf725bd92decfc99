// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes through the message readers: the tagged value reader, the configuration answer
// (u16 type, then the body), a stored configuration record and a request body. Reading may
// fail only with the stream's own errors (platform::Error); anything else, a read outside
// the buffer or a record that does not survive being written and read again stops the run.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kiwabi/messages/Config.h"
#include "kiwabi/messages/GetConfig.h"
#include "kiwabi/messages/QuillyMessageFactory.h"
#include "platform/Error.h"
#include "zuvo/ByteArray.h"
#include "zuvo/messages/ZuvoMessage.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

template <class M> void roundTrip(const M& message) {
    zuvo::ByteArray bytes = message.toBytes();
    auto back = std::make_shared<M>();
    back->readExternal(bytes);
    check(back->toString() == message.toString());
    check(bytes.position() == bytes.length());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool registered = [] {
        zuvo::ZuvoMessage::registerProtocol(std::make_shared<kiwabi::QuillyMessageFactory>(0));
        return true;
    }();
    (void)registered;
    if (size == 0) return 0;
    zuvo::ByteArray in(data + 1, size - 1);
    try {
        switch (data[0] % 4) {
        case 0: // tagged values, one after another, as a reader of a stream would take them
            while (in.bytesAvailable() > 0) {
                std::size_t before = in.position();
                zuvo::ZuvoMessage::readObject(in);
                check(in.position() > before);
            }
            break;
        case 1: { // what the configuration server answers
            kiwabi::QuillyMessageFactory factory(0);
            auto message = factory.readMessage(in);
            if (auto config = std::dynamic_pointer_cast<kiwabi::Config>(message)) roundTrip(*config);
            break;
        }
        case 2: { // the record kept in the settings store
            kiwabi::Config config;
            config.readExternal(in);
            roundTrip(config);
            break;
        }
        case 3: { // a request body, as the development server reads it
            auto request = kiwabi::GetConfig::decode(in);
            roundTrip(*request);
            break;
        }
        }
    } catch (const platform::Error&) {
    }
    check(in.position() <= in.length());
    return 0;
}
