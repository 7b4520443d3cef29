#include <gtest/gtest.h>

#include "app/RendererChoice.h"

namespace ostrel {
namespace {

TEST(RendererChoice, CairoWhereOpenGlIsSoftwareAndTheUsersRendererAlwaysWins) {
    const struct {
        std::optional<std::string_view> forced;
        bool device;
        std::optional<std::string_view> gl;
        std::optional<std::string> renderer;
        bool lean;
    } cases[] = {
        // No GPU device: Mesa can only rasterise in software.
        {std::nullopt, false, std::nullopt, "cairo", true},
        {std::nullopt, true, "llvmpipe (LLVM 15.0.6, 256 bits)", "cairo", true},
        {std::nullopt, true, "softpipe", "cairo", true},
        {std::nullopt, true, "Mesa DRI swrast", "cairo", true},
        {std::nullopt, true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", std::nullopt, false},
        {std::nullopt, true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", std::nullopt,
         false},
        // A device but no GL context: GTK falls back by itself; nothing is forced.
        {std::nullopt, true, std::nullopt, std::nullopt, false},
        // GSK_RENDERER given by the user is kept, on any machine; under cairo the chrome is lean.
        {"gl", false, std::nullopt, std::nullopt, false},
        {"ngl", true, "llvmpipe (LLVM 15.0.6, 256 bits)", std::nullopt, false},
        {"cairo", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", std::nullopt, true},
        // An empty GSK_RENDERER is no choice.
        {"", false, std::nullopt, "cairo", true},
    };
    for (const auto& entry : cases) {
        const auto decision = RendererChoice::decide(entry.forced, entry.device, entry.gl);
        const std::string label = std::string(entry.forced.value_or("(unset)")) + " / " +
                                  (entry.device ? "device" : "no device") + " / " +
                                  std::string(entry.gl.value_or("(no GL)"));
        EXPECT_EQ(decision.renderer, entry.renderer) << label;
        EXPECT_EQ(decision.lean, entry.lean) << label;
    }
}

} // namespace
} // namespace ostrel
