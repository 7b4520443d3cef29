/*
 * Queues synthetic key and pointer events on one X connection, which the constructor opens and the
 * destructor closes. `type` turns characters into keysyms and hands them to `key`, while `press`
 * looks its names up itself; these event sequences end with a flush and a pause. The object must
 * convert to true before events are sent, since the methods use `display_` unchecked.
 */
#include "Keyboard.h"

#include <cctype>
#include <chrono>
#include <initializer_list>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ostrel::testing {
namespace {

// A person's keys come a few milliseconds apart; the toolkit then sees each one as its own event.
void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

} // namespace

Keyboard::Keyboard() : display_(XOpenDisplay(nullptr)) {}

Keyboard::~Keyboard() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void Keyboard::moveTo(int x, int y) {
    // Screen -1 means the screen the pointer is already on.
    XTestFakeMotionEvent(display_, -1, x, y, 0);
    XFlush(display_);
    pause();
}

void Keyboard::press(const std::string& name, std::initializer_list<const char*> modifiers) {
    std::vector<KeyCode> held;
    for (const char* modifier : modifiers) {
        held.push_back(XKeysymToKeycode(display_, XStringToKeysym(modifier)));
        XTestFakeKeyEvent(display_, held.back(), True, 0);
    }
    KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    // Modifiers come up in reverse, so Control_L then Shift_L releases Shift_L first.
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(display_, *it, False, 0);
    }
    XFlush(display_);
    pause();
}

void Keyboard::type(const std::string& text) {
    for (char c : text) {
        const bool upper = std::isupper(static_cast<unsigned char>(c)) != 0;
        // A letter's or digit's keysym is named by the character itself, but the blank's is called
        // "space".
        const std::string name = c == ' ' ? std::string("space") : std::string(1, c);
        key(XStringToKeysym(name.c_str()), upper);
    }
}

void Keyboard::key(unsigned long keysym, bool shift) {
    KeyCode shiftKey = XKeysymToKeycode(display_, XK_Shift_L);
    KeyCode code = XKeysymToKeycode(display_, keysym);
    if (shift) {
        XTestFakeKeyEvent(display_, shiftKey, True, 0);
    }
    XTestFakeKeyEvent(display_, code, True, 0);
    XTestFakeKeyEvent(display_, code, False, 0);
    if (shift) {
        XTestFakeKeyEvent(display_, shiftKey, False, 0);
    }
    XFlush(display_);
    pause();
}

} // namespace ostrel::testing
