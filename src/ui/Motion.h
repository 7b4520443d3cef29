// Animations of the window chrome. Every one of them honours the desktop's reduce-motion setting (GTK's
// gtk-enable-animations): with it off the value jumps to its end at once.
#pragma once

#include <functional>
#include <memory>

#include <adwaita.h>

#include "ui/Spring.h"
#include "webkit/GObjectPtr.h"

namespace ostrel {

class Motion {
public:
    using Step = std::function<void(double value)>;

    // Whether animations are on for `widget`'s display.
    static bool enabled(GtkWidget* widget);

    Motion();
    Motion(const Motion&) = delete;
    Motion& operator=(const Motion&) = delete;
    ~Motion();

    // Moves from `from` to `to` on `spring`, calling `step` with each value (and `done` at the end). A
    // running animation of this object is replaced: it stops where it is without calling its `done`.
    void spring(GtkWidget* widget, double from, double to, Spring spring, Step step,
                std::function<void()> done = {});
    // The same over `milliseconds` with an ease-out curve.
    void easeOut(GtkWidget* widget, double from, double to, unsigned milliseconds, Step step,
                 std::function<void()> done = {});
    void stop();
    bool running() const;

private:
    struct Callbacks;
    // Stops what runs; a change that does not move (or reduced motion) ends at `to` at once and gives no
    // target, otherwise the target of the new animation.
    AdwAnimationTarget* begin(GtkWidget* widget, bool moves, double to, const Step& step,
                              const std::function<void()>& done);
    void run(AdwAnimation* animation, Step step, std::function<void()> done);

    GObjectPtr<AdwAnimation> animation_;
    std::unique_ptr<Callbacks> callbacks_;
};

} // namespace ostrel
