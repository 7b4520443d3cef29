// Real pointer and keyboard input through the X server's XTEST extension: a click that the page sees as a
// person's (with user activation), and shortcuts pressed into whichever window has the focus.
#pragma once

#include <gtk/gtk.h>

namespace ostrel::testing::input {

// Moves the pointer to the point (x, y) of `widget` and clicks the first button there.
void click(GtkWidget* widget, double x, double y);
// Moves the pointer over the middle of `widget`, so that the window under it receives keys.
void hover(GtkWidget* widget);
// Presses and releases Ctrl with `key` (an X keysym such as XK_q).
void pressControl(unsigned long key);

} // namespace ostrel::testing::input
