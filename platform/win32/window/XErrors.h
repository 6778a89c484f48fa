// Keeps X protocol errors from ending the process once a window that another
// program owns is drawn into: that program may destroy it at any moment.
#pragma once

namespace qmwindow {

void TolerateXErrors();

} // namespace qmwindow
