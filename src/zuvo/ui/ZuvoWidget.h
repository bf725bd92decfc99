// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every debug widget offers: rebuilding its look from its size and style.
namespace zuvo {

class ZuvoWidget {
public:
    virtual ~ZuvoWidget() = default;
    virtual void redraw() = 0;
};

} // namespace zuvo
