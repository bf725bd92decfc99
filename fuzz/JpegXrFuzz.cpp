// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG XR through the decoder helper, as the app decodes a parent's pictures: whatever the
// helper meets (jxrlib fails assertions on damaged files), the app's side gets a picture
// or a failure, and the next decode works again.
#include <cstdint>

#include "FuzzSupport.h"
#include "platform/codec/DecoderProcess.h"

using platform::codec::DecoderProcess;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DecoderProcess::setTimeout(3000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bitmap = DecoderProcess::decode(data, size);
    if (bitmap) fuzz::check(bitmap->width() > 0 && bitmap->height() > 0);
    return 0;
}
