/*
 * Joins resource texts into one script source. Six resources must be readable, while the others
 * count as empty when absent. The inputs and the style text pass through JSON encoding, so quotes
 * or line breaks in them cannot end a literal; the scripts are pasted as they are.
 */
#include "session/AdapterScript.h"

#include <array>

#include <nlohmann/json.hpp>

namespace ostrel {
namespace {

// JSON of `value`; none when a text is not valid UTF-8.
std::optional<std::string> encode(const nlohmann::json& value) {
    try {
        return value.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> AdapterScript::assemble(const ResourceReader& resources, const Inputs& inputs) {
    constexpr std::array required{"Desktop.js",  "Desktop.css",  "OstrelUI.css",
                                  "OstrelUI.js", "FollowUp.css", "FollowUp.js"};
    std::array<std::string, required.size()> texts;
    for (std::size_t i = 0; i < required.size(); ++i) {
        auto text = resources.read(required[i]);
        if (!text) {
            return std::nullopt;
        }
        texts[i] = std::move(*text);
    }
    // Bound by position: the names must keep the order of `required`, and a mix-up would still
    // compile.
    const auto& [desktopJs, desktopCss, ostrelCss, ostrelJs, followUpCss, followUpJs] = texts;
    auto optional = [&](const char* name) { return resources.read(name).value_or(std::string()); };
    std::string operationsCss = optional("Operations.css");
    std::string charts = optional("OperationsCharts.js");
    // Without the charts the operations script is left out too, even if it is present.
    std::string operations = charts.empty() ? std::string() : optional("Operations.js");
    std::string skillFinder = optional("SkillFinder.js");

    std::string style = desktopCss + "\n" + ostrelCss + "\n" + followUpCss + "\n" + operationsCss;
    auto arguments = encode(nlohmann::json::array({inputs.origin, style, inputs.density, inputs.theme}));
    auto origin = encode(nlohmann::json(inputs.origin));
    if (!arguments || !origin) {
        return std::nullopt;
    }
    std::string siteOnly =
        ostrelJs + "\n" + followUpJs + "\n" + skillFinder + "\n" + charts + "\n" + operations;
    // The array is spread into (origin, style, density, theme), so Desktop.js must end in a
    // callable expression. The line break before the closing brace keeps a trailing line comment
    // from swallowing it.
    return desktopJs + "(..." + *arguments + ");\nif (location.origin === " + *origin + ") {\n" + siteOnly +
           "\n}";
}

} // namespace ostrel
