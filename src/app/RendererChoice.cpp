#include "app/RendererChoice.h"

#include <array>
#include <cstdlib>
#include <filesystem>

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace ostrel {

namespace {

bool hasRenderDevice() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) {
            return true;
        }
    }
    return false;
}

// The GL_RENDERER string of a GL context on the default display; none when GL is unavailable.
std::optional<std::string> displayGlRenderer() {
    if (!gtk_init_check()) {
        return std::nullopt;
    }
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    GError* error = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(display, &error);
    std::optional<std::string> name;
    if (context != nullptr && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) {
            name = text;
        }
        gdk_gl_context_clear_current();
    }
    g_clear_error(&error);
    g_clear_object(&context);
    return name;
}

} // namespace

bool RendererChoice::software(std::string_view glRenderer) {
    constexpr std::array<std::string_view, 4> rasterisers{"llvmpipe", "softpipe", "swrast",
                                                          "Software Rasterizer"};
    for (auto name : rasterisers) {
        if (glRenderer.find(name) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

RendererChoice::Decision RendererChoice::decide(std::optional<std::string_view> forced, bool renderDevice,
                                                std::optional<std::string_view> glRenderer) {
    if (forced && !forced->empty()) {
        // The user's renderer; the chrome stays lean under cairo, which caches no shadows or gradients.
        return {std::nullopt, *forced == "cairo"};
    }
    if (!renderDevice || (glRenderer && software(*glRenderer))) {
        return {"cairo", true};
    }
    return {};
}

RendererChoice::Decision RendererChoice::apply() {
    const char* forced = std::getenv("GSK_RENDERER");
    std::optional<std::string_view> given;
    if (forced != nullptr) {
        given = forced;
    }
    const bool device = hasRenderDevice();
    // A context is made only where a device exists and no renderer is forced: without a device the
    // answer is known, and the probe would load the rasteriser the cairo renderer does not need.
    std::optional<std::string> glRenderer;
    if (device && (given == std::nullopt || given->empty())) {
        glRenderer = displayGlRenderer();
    }
    Decision decision = decide(given, device, glRenderer);
    if (decision.renderer) {
        g_setenv("GSK_RENDERER", decision.renderer->c_str(), TRUE);
    }
    return decision;
}

} // namespace ostrel
