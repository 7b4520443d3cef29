/*
 * Builds complete HTML pages as strings for each request and registers the handlers that send
 * them. A section page is a template file whose placeholders are replaced by catalogue cards,
 * while a resource page is assembled entirely from one catalogue entry and, for a Skill, its
 * install guide. Both end in the shared layout, and both signal "nothing to show" with an empty
 * string, which the routes turn into a 404. Nothing is cached here: files are read again for every
 * request. The handlers keep a pointer to the page object, so it must outlive the server's request
 * handling.
 */
#include "DemoPages.h"

#include <array>
#include <fstream>
#include <utility>

#include <httplib.h>

#include "HtmlText.h"

namespace ostrel::testsite {
namespace {

using Json = nlohmann::json;

// One fixed page: the URL path, the template's name inside the content's pages folder, and the
// plain title, which layout() escapes.
struct Section {
    const char* path;
    const char* file;
    const char* title;
};

// The array size must match the rows: an extra row does not compile, and a missing one leaves null
// pointers that route() would register.
constexpr std::array<Section, 7> sections{{
    {"/", "home.html", "奥屿首页"},
    {"/community/discover", "discover.html", "发现"},
    {"/community/topics", "topics.html", "社区"},
    {"/community/library", "library.html", "资源库"},
    {"/community/messages", "messages.html", "消息"},
    {"/community/ai", "ai.html", "维莫 AI"},
    {"/help", "help.html", "帮助中心"},
}};

// A missing key gives an empty string, but a value that is not a string makes the JSON library
// throw.
std::string text(const Json& entry, const char* key) {
    return escapedHtml(entry.value(key, std::string()));
}

// A file that cannot be opened yields an empty string, the same as an empty file, so callers that
// must tell the two apart check first. Binary mode keeps the bytes unchanged.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Type "skill", id "abc" and version "1.2" give "/community/skills/abc?versionId=1.2". The result
// is not HTML-escaped; card() does that when it writes the attribute.
std::string linkOf(const Json& entry) {
    return "/community/" + entry["type"].get<std::string>() + "s/" + entry["id"].get<std::string>() +
           "?versionId=" + entry["version"].get<std::string>();
}

// Any status other than the two named ones reads as unchecked.
std::string securityLabel(const std::string& status) {
    return status == "passed" ? "来源检查通过" : status == "attention" ? "需要留意" : "未检查";
}

std::string hostLabel(const std::string& id) {
    return id == "codex" ? "Codex" : id == "claudeCode" ? "Claude Code" : id;
}

// An unknown status falls back to "not verified", never to a claim of support.
std::string hostStatus(const std::string& status) {
    return status == "verified" ? "已验证" : status == "unsupported" ? "不支持" : "未验证";
}

} // namespace

DemoPages::DemoPages(std::filesystem::path content, const DemoCatalog& catalog)
    : content_(std::move(content)), catalog_(catalog) {}

// Only the title is escaped here. The body is inserted as it is, so callers must have escaped the
// catalogue text inside it.
std::string DemoPages::layout(const std::string& title, const std::string& body) const {
    return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + escapedHtml(title) +
           "</title><meta name=\"viewport\" content=\"width=device-width\">"
           "<link rel=\"stylesheet\" href=\"/demo/demo.css\"><script src=\"/site.js\"></script>"
           // The load event reaches the site like the test pages' (ostrel-testsite prints it).
           "<script>addEventListener(\"load\", () => navigator.sendBeacon(\"/loaded\", location.pathname));"
           "</script></head><body>"
           "<nav class=\"demo\"><a href=\"/community/discover\">发现</a><a "
           "href=\"/community/topics\">社区</a>"
           "<a href=\"/community/library\">资源库</a><a href=\"/community/messages\">消息</a>"
           "<a href=\"/community/ai\">维莫 AI</a><a href=\"/help\">帮助中心</a></nav><main>" +
           body + "</main></body></html>";
}

std::string DemoPages::card(const Json& entry) const {
    const bool skill = entry["type"] == "skill";
    std::string badge;
    // The type test comes first so that a prompt's entry needs no "security" object; indexing a
    // missing key of a const JSON value is undefined.
    if (skill && entry["security"]["status"] != "passed") {
        badge = " <span class=\"badge attention\">" + securityLabel(entry["security"]["status"]) + "</span>";
    }
    return "<a class=\"card\" href=\"" + escapedHtml(linkOf(entry)) + "\"><span class=\"kind\">" +
           (skill ? "Skill" : "Prompt") + "</span>" + badge + "<h3>" + text(entry, "title") + "</h3><p>" +
           text(entry, "summary") + "</p></a>";
}

std::string DemoPages::section(const std::string& file, const std::string& title) const {
    auto body = fileText(content_ / "pages" / file);
    if (body.empty()) {
        return {};
    }
    // For "a{{card:x}}b", open is 1 and close is 9, so "a" is copied, the token is "card:x" and
    // scanning resumes at 11. Output goes to a separate string, so braces inside a card's text are
    // not expanded again.
    std::string out;
    for (std::size_t at = 0;;) {
        const auto open = body.find("{{", at);
        const auto close = open == std::string::npos ? open : body.find("}}", open);
        // Covers both no further placeholder and one that is never closed; either way the rest of
        // the file is copied verbatim.
        if (close == std::string::npos) {
            out += body.substr(at);
            break;
        }
        out += body.substr(at, open - at);
        const auto token = body.substr(open + 2, close - open - 2);
        // "cards:" does not match this prefix, because its fifth character is "s". An unknown id
        // or token leaves nothing in the page.
        if (token.starts_with("card:")) {
            if (const Json* entry = catalog_.entry(token.substr(5))) {
                out += card(*entry);
            }
        } else if (token.starts_with("cards:")) {
            for (const auto& entry : catalog_.entries()) {
                if (entry["type"] == token.substr(6)) {
                    out += card(entry);
                }
            }
        }
        at = close + 2;
    }
    return layout(title, out);
}

std::string DemoPages::guideSection(const Json& entry) const {
    // Held in a local because `source` refers into it until the section is built.
    const Json guide = catalog_.guide(entry);
    const auto& source = guide["source"];
    const auto status = guide["security"]["status"].get<std::string>();
    std::string checks;
    for (const auto& check : guide["security"]["checks"]) {
        // Every status except "clear" is shown as a warning. Both branches finish the opened tag,
        // so a clear check titled T becomes "<li>✓ T</li>".
        const bool finding = check["status"] != "clear";
        checks +=
            std::string("<li") + (finding ? " class=\"warning\">⚠ " : ">✓ ") + text(check, "title") + "</li>";
    }
    std::string hosts;
    for (const auto& host : guide["environments"]) {
        hosts += "<li>" + hostLabel(host["id"]) + " · " + hostStatus(host["status"]) + "</li>";
    }
    const auto path = source["path"].get<std::string>();
    return "<section class=\"guide\" id=\"install-guide\"><h2>安装说明</h2><dl>"
           "<dt>来源</dt><dd>GitHub · " +
           escapedHtml(source["repository"]) + "</dd><dt>文件夹</dt><dd>" +
           (path.empty() ? "仓库根目录" : escapedHtml(path)) + "</dd><dt>固定提交</dt><dd><code>" +
           escapedHtml(source["commit"]) + "</code></dd><dt>版本</dt><dd>" + text(entry, "version") +
           "</dd><dt>来源检查</dt><dd><span class=\"badge" + (status == "passed" ? "" : " attention") +
           "\">" + securityLabel(status) + "</span><ul>" + checks + "</ul></dd><dt>支持的工具</dt><dd><ul>" +
           hosts + "</ul></dd></dl><p>在窗口里点“找 Skill”安装，或在终端里运行 <code>ostrel-skill install " +
           text(entry, "id") + "</code>。</p></section>";
}

std::string DemoPages::resourcePage(const std::string& kind, const std::string& id) const {
    const Json* entry = catalog_.entry(id);
    // The kind in the URL must match the entry's type, so a Skill's id under /community/prompts/
    // gives a 404.
    if (entry == nullptr || (*entry)["type"] != kind) {
        return {};
    }
    std::string body = "<p class=\"lead\"><a href=\"/community/library\">资源库</a> › " +
                       std::string(kind == "skill" ? "Skill" : "Prompt") + "</p><h1>" +
                       text(*entry, "title") + "</h1><p class=\"meta\">" + text(*entry, "author") +
                       " · 版本 " + text(*entry, "version") + "</p><p>" + text(*entry, "summary") + "</p>";
    if (kind == "skill") {
        // The page contract's "find a resource" control: the window's skill finder opens on this version.
        body +=
            "<p><a class=\"button find-skill\" href=\"#install-guide\" data-vemo-find data-vemo-resource=\"" +
            text(*entry, "id") + "\" data-vemo-version=\"" + text(*entry, "version") +
            "\" data-vemo-query=\"" + escapedHtml(catalog_.guide(*entry)["name"]) + "\">找 Skill</a></p>" +
            guideSection(*entry);
    } else {
        body += "<h2>提示词</h2><pre class=\"prompt\">" + text(*entry, "text") + "</pre>";
    }
    // The title is passed raw because layout() escapes it; using text() here would turn "&" into
    // "&amp;amp;".
    return layout((*entry)["title"].get<std::string>(), body);
}

void DemoPages::route(httplib::SSLServer& server) const {
    const auto html = [](httplib::Response& response, const std::string& page) {
        if (page.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(page, "text/html; charset=utf-8");
    };
    for (const Section& entry : sections) {
        // The row and the `html` helper are captured by copy, since both loop variable and helper
        // are gone when requests arrive.
        server.Get(entry.path, [this, html, entry](const httplib::Request&, httplib::Response& response) {
            html(response, section(entry.file, entry.title));
        });
    }
    // The plural "s" stays outside the group, so the first match is "skill" or "prompt", exactly
    // as the catalogue spells the type.
    server.Get(R"(/community/(skill|prompt)s/([A-Za-z0-9_-]+))",
               [this, html](const httplib::Request& request, httplib::Response& response) {
                   html(response, resourcePage(request.matches[1], request.matches[2]));
               });
    // The notes' attachments, saved through the window's download flow.
    server.Get(R"(/community/files/([a-z0-9-]+\.md))",
               [this](const httplib::Request& request, httplib::Response& response) {
                   auto path = content_ / "files" / request.matches[1].str();
                   // Checked before reading because fileText() would turn a missing file into an
                   // empty download.
                   if (!std::filesystem::is_regular_file(path)) {
                       response.status = 404;
                       return;
                   }
                   response.set_header("Content-Disposition",
                                       "attachment; filename=\"" + request.matches[1].str() + "\"");
                   response.set_content(fileText(path), "text/markdown; charset=utf-8");
               });
    server.Get("/demo/demo.css", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(fileText(content_ / "demo.css"), "text/css; charset=utf-8");
    });
}

} // namespace ostrel::testsite
