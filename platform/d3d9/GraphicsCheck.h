// What stands in the way of drawing on screen, asked once before the device is made
// so that a failure can be named to the user (not part of the Direct3D interface).
// It makes and drops a hidden window and a context like the device's own; runs
// without a window system (headless testing mode) are not its business.
#pragma once

enum class QmGraphics { Ready, NoDisplay, NoMonitor, NoOpenGL, OpenGLTooOld };

QmGraphics QmCheckGraphics();
