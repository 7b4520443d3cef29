// Keys and pointer motion through the X server's XTEST extension, as a person's keyboard makes them: they
// reach the window under the pointer (no window manager runs on the test display).
#pragma once

#include <initializer_list>
#include <string>

struct _XDisplay;

namespace ostrel::testing {

class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    explicit operator bool() const { return display_ != nullptr; }

    void moveTo(int x, int y);
    // Presses and releases the key of X keysym name `key` ("Return", "Tab", "F6"), holding `modifiers`
    // (keysym names such as "Control_L", "Shift_L") around it.
    void press(const std::string& key, std::initializer_list<const char*> modifiers = {});
    // Types ASCII text key by key.
    void type(const std::string& text);

private:
    void key(unsigned long keysym, bool shift);

    _XDisplay* display_ = nullptr;
};

} // namespace ostrel::testing
