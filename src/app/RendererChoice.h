// Which of GTK's renderers draws the windows. Where OpenGL is a software rasteriser (Mesa's llvmpipe on
// machines without a GPU, in virtual machines and on remote desktops) GTK's GL renderer redraws the whole
// window with the CPU on every frame, several cores' worth while a page streams; the cairo renderer
// redraws only what changed and draws the same chrome at a fraction of the cost there. The user's own
// GSK_RENDERER always wins.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct RendererChoice {
    // What to ask GTK for (a GSK_RENDERER value; none leaves GTK's own choice) and whether the chrome
    // should drop the effects that renderer redraws at full cost every frame (gradients, blurred shadows).
    struct Decision {
        std::optional<std::string> renderer;
        bool lean = false;
    };

    // `forced`: the GSK_RENDERER of the environment. `renderDevice`: whether a GPU render device exists
    // (without one, Mesa can only rasterise in software). `glRenderer`: the GL_RENDERER string of a
    // context on the display, none when it could not be made or was not asked for.
    static Decision decide(std::optional<std::string_view> forced, bool renderDevice,
                           std::optional<std::string_view> glRenderer);

    // Whether a GL_RENDERER string names a software rasteriser.
    static bool software(std::string_view glRenderer);

    // Decides for this process and sets GSK_RENDERER accordingly; call before the first window exists.
    static Decision apply();
};

} // namespace ostrel
