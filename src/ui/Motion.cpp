/*
 * Runs one libadwaita animation at a time and passes its values to the caller's functions. Both
 * kinds of movement go through begin(), which stops the previous animation and either jumps to the
 * end or returns a target, and then through run(), which stores the functions and starts playing.
 * The functions live in a heap object whose address stays fixed, because libadwaita holds it as
 * plain user data.
 */
#include "ui/Motion.h"

#include <utility>

namespace ostrel {

struct Motion::Callbacks {
    Step step;
    std::function<void()> done;

    static void onValue(double value, gpointer data) {
        auto* self = static_cast<Callbacks*>(data);
        if (self->step) {
            self->step(value);
        }
    }
    static void onDone(AdwAnimation*, gpointer data) {
        auto* self = static_cast<Callbacks*>(data);
        // `done` is moved out before the call because it may start a new animation on the same
        // object, which destroys these callbacks. It also means that it runs at most once.
        if (auto done = std::exchange(self->done, nullptr)) {
            done();
        }
    }
};

bool Motion::enabled(GtkWidget* widget) {
    // Without a settings object, animations count as on.
    gboolean animations = TRUE;
    GtkSettings* settings = widget != nullptr ? gtk_widget_get_settings(widget) : gtk_settings_get_default();
    if (settings != nullptr) {
        g_object_get(settings, "gtk-enable-animations", &animations, nullptr);
    }
    return animations;
}

Motion::Motion() = default;

Motion::~Motion() {
    stop();
}

void Motion::stop() {
    if (animation_) {
        // The handler is matched by the callbacks' address, so it is disconnected while they still
        // exist. They are freed last, after the animation that points to them has been paused and
        // released.
        g_signal_handlers_disconnect_by_data(animation_.get(), callbacks_.get());
        callbacks_->step = nullptr;
        callbacks_->done = nullptr;
        adw_animation_pause(animation_.get());
        animation_.reset();
    }
    callbacks_.reset();
}

bool Motion::running() const {
    return animation_ && adw_animation_get_state(animation_.get()) == ADW_ANIMATION_PLAYING;
}

void Motion::spring(GtkWidget* widget, double from, double to, Spring spring, Step step,
                    std::function<void()> done) {
    // begin() calls `step` and `done` itself only when it returns null, so moving them into run()
    // afterwards is sound.
    if (AdwAnimationTarget* target = begin(widget, from != to, to, step, done)) {
        // The animation takes over the parameters and the target.
        AdwSpringParams* params =
            adw_spring_params_new(spring.dampingRatio(), Spring::mass, spring.stiffness());
        run(adw_spring_animation_new(widget, from, to, params, target), std::move(step), std::move(done));
    }
}

void Motion::easeOut(GtkWidget* widget, double from, double to, unsigned milliseconds, Step step,
                     std::function<void()> done) {
    if (AdwAnimationTarget* target = begin(widget, from != to && milliseconds > 0, to, step, done)) {
        AdwAnimation* animation = adw_timed_animation_new(widget, from, to, milliseconds, target);
        adw_timed_animation_set_easing(ADW_TIMED_ANIMATION(animation), ADW_EASE_OUT_CUBIC);
        run(animation, std::move(step), std::move(done));
    }
}

AdwAnimationTarget* Motion::begin(GtkWidget* widget, bool moves, double to, const Step& step,
                                  const std::function<void()>& done) {
    stop();
    if (!moves || !enabled(widget)) {
        // Here both functions run before the caller gets control back: easing from 0 to 1 over 0
        // ms calls step(1), then `done`. `step` must therefore not be empty.
        step(to);
        if (done) {
            done();
        }
        return nullptr;
    }
    callbacks_ = std::make_unique<Callbacks>();
    return adw_callback_animation_target_new(&Callbacks::onValue, callbacks_.get(), nullptr);
}

void Motion::run(AdwAnimation* animation, Step step, std::function<void()> done) {
    // The caller of the constructor owns the new animation.
    animation_ = GObjectPtr<AdwAnimation>::adopt(animation);
    // The functions and the signal must be in place before playing, because libadwaita skips to
    // the end within the play call when the widget is not mapped.
    callbacks_->step = std::move(step);
    callbacks_->done = std::move(done);
    g_signal_connect(animation, "done", G_CALLBACK(&Callbacks::onDone), callbacks_.get());
    adw_animation_play(animation);
}

} // namespace ostrel
