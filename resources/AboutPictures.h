#pragma once

// The About box's two pictures (bitmaps 126 and 109), drawn as the laser draws: glowing lines on
// black. 126 is a scene as the plug-in turns it into laser lines (a ground, a box and a sphere in
// outline), 109 a projector's beams fanning out. Each is as wide as its control in the box's
// template and reaches down to the bottom of the box's "OK", as a bitmap static takes its
// bitmap's size.

#include "platform/user/Resources.h"

/// The width and height of both pictures, in pixels.
inline constexpr int kAboutPictureWidth = 152;
inline constexpr int kAboutPictureHeight = 291;

/// Picture 126 (the scene) or 109 (the beams), drawn on first use; null for any other id.
const ImageResource* AboutPicture(unsigned id) noexcept;
