#pragma once
// ZuvoUtil's helpers for the platform's vector display objects and text fields
// (setText, replaceTextTokens, clearTextHolder, makeCalibrationPoint, drawEllipse,
// precisionRotate, setCachedDisplay). ZuvoUtil derives from this, so they are called
// as ZuvoUtil::setText(...).
namespace zuvo {
struct ZuvoDisplayUtil {};
} // namespace zuvo
