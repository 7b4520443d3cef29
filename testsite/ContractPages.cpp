/*
 * Serves small HTML pages whose state a test reads from data attributes and steers through query
 * parameters. The signed-in account lives only in a cookie: the account routes set or clear it,
 * and each page reads it back from its own request, so the server keeps no sessions. Handlers
 * build the body of a page and hand it to one shared function that wraps it in the common header
 * and script. The only state shared between requests is the chat state, which is read under its
 * mutex.
 */
#include "ContractPages.h"

#include <string>

#include <httplib.h>

#include "HtmlText.h"
#include "SiteScript.h"

namespace ostrel::testsite {
namespace {

constexpr const char* accountCookie = "vemo_account";

// The signed-in account from the cookie; empty when signed out.
std::string account(const httplib::Request& request) {
    // For "a=1; vemo_account=bob" the first item is "a=1"; the second loses its leading space,
    // matches the key and gives "bob". The first match wins. An item of spaces alone becomes empty
    // and is passed over.
    std::string cookies = request.get_header_value("Cookie");
    // The equals sign is part of the key, so that a cookie such as vemo_account2 does not match.
    std::string key = std::string(accountCookie) + "=";
    for (std::size_t at = 0; at < cookies.size();) {
        std::size_t end = cookies.find(';', at);
        std::string item = cookies.substr(at, end == std::string::npos ? std::string::npos : end - at);
        item.erase(0, item.find_first_not_of(' '));
        if (item.starts_with(key)) {
            return item.substr(key.size());
        }
        if (end == std::string::npos) {
            break;
        }
        at = end + 1;
    }
    return {};
}

// The fallback stands in only for an absent parameter. One that is present but empty, as in ?as=,
// gives an empty string, which callers must expect.
std::string parameter(const httplib::Request& request, const char* name, const char* fallback = "") {
    return request.has_param(name) ? request.get_param_value(name) : std::string(fallback);
}

// A page of the contract: the account and operations attributes on <html>, the shared page script, and
// the account bar.
void page(const httplib::Request& request, httplib::Response& response, const std::string& title,
          const std::string& body) {
    // The name comes from the request's cookie, so it is escaped both in the account bar and in
    // the attribute.
    std::string name = account(request);
    std::string bar = name.empty() ? "<a id=\"sign-in\" href=\"/account/sign-in?as=alice\">登录</a>"
                                   : "<span id=\"account\">" + escapedHtml(name) +
                                         "</span> <a id=\"sign-out\" href=\"/account/sign-out\">退出登录</a>";
    // ?clobber=1: elements named after the lookups a script would call on `document` or a form.
    std::string clobber = request.has_param("clobber")
                              ? "<form name=\"querySelector\"></form><form name=\"querySelectorAll\"></form>"
                                "<form name=\"addEventListener\"></form>"
                              : "";
    // The title and body go in as markup, unescaped. A handler must escape what it takes from the
    // request before it passes it here. The operations attribute is "yes" for the exact name
    // "admin" and "no" for any other, signed out included.
    std::string html =
        "<!doctype html><html lang=\"zh-CN\" data-vemo-account=\"" + escapedHtml(name) +
        "\" data-vemo-operations=\"" + (name == "admin" ? "yes" : "no") +
        "\"><head><meta charset=\"utf-8\"><title>" + title +
        "</title><script src=\"/site.js\"></script><style>"
        "body{margin:0;padding:24px 40px;line-height:1.6;font-family:\"Noto Sans CJK SC\",sans-serif}"
        "[data-theme=dark] body{background:#10131f;color:#e6e8f0}"
        "textarea{width:32em;height:8em}</style></head><body>"
        "<header data-vemo-density>" +
        bar +
        " <a href=\"/community/discover\">发现</a> <a href=\"/community/messages\">消息</a>"
        " <a href=\"/community/ai\">维莫 AI</a></header><main><h1>" +
        title + "</h1>" + body + clobber + "</main></body></html>";
    response.set_content(html, "text/html; charset=utf-8");
}

// A remembered sign-in lasts thirty days; any other ends with the browsing session.
void signIn(httplib::Response& response, const std::string& name, const std::string& back, bool remember) {
    // Without Max-Age this is a session cookie. The remembered lifetime is 30 × 86,400 = 2,592,000
    // seconds.
    response.status = 302;
    response.set_header("Set-Cookie", std::string(accountCookie) + "=" + name +
                                          "; Path=/; Secure; SameSite=Lax" +
                                          (remember ? "; Max-Age=2592000" : ""));
    response.set_header("Location", back.starts_with("/") ? back : "/community/discover");
}

} // namespace

// The chat handler keeps its own shared pointer to the state, so the state lives at least as long
// as that handler, even if the caller lets go of it. Handlers may run on several server threads at
// once.
void addContractPages(httplib::Server& server, std::shared_ptr<ContractState> state) {
    server.Get("/site.js", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(siteScript, "text/javascript; charset=utf-8");
    });

    // Accounts: ?as=NAME signs in (or switches), with &remember=1 for thirty days, sign-out clears; both
    // go back to ?return or discover.
    server.Get("/account/sign-in", [](const httplib::Request& request, httplib::Response& response) {
        std::string name = parameter(request, "as", "alice");
        // The name goes into the Set-Cookie header as it is, so only lowercase ASCII letters and
        // digits pass; a semicolon would end the value early. "bob2" is kept, while "Bob" and an
        // empty name both become alice.
        bool plain = !name.empty() &&
                     name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") == std::string::npos;
        signIn(response, plain ? name : "alice", parameter(request, "return", "/community/discover"),
               request.has_param("remember"));
    });
    server.Get("/account/sign-out", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 302;
        // A browser replaces a cookie only when name and path agree, so the path must be the one
        // used at sign-in. Max-Age=0 then makes it expire at once.
        response.set_header("Set-Cookie", std::string(accountCookie) + "=; Path=/; Secure; Max-Age=0");
        response.set_header("Location", parameter(request, "return", "/community/discover"));
    });
    server.Post("/account/switch", [](const httplib::Request& request, httplib::Response& response) {
        std::string name = parameter(request, "as", "alice");
        response.set_header("Set-Cookie",
                            std::string(accountCookie) + "=" + name + "; Path=/; Secure; SameSite=Lax");
        // No content and no redirect: the cookie changes while the browser stays on the page it
        // has, which was rendered for the former account.
        response.status = 204;
    });
    server.Get("/account", [](const httplib::Request& request, httplib::Response& response) {
        page(request, response, "账号",
             "<p><a id=\"as-alice\" href=\"/account/sign-in?as=alice\">以 alice 登录</a> "
             "<a id=\"as-bob\" href=\"/account/sign-in?as=bob\">切换到 bob</a> "
             "<a id=\"as-admin\" href=\"/account/sign-in?as=admin\">以管理员登录</a></p>");
    });

    server.Get("/community/messages", [](const httplib::Request& request, httplib::Response& response) {
        // Escaped once for both places it is used, the attribute and the visible text. The value
        // need not be a number.
        std::string unread = escapedHtml(parameter(request, "unread", "3"));
        page(request, response, "消息",
             "<p>未读消息 <span id=\"unread\" data-vemo-unread=\"" + unread + "\">" + unread +
                 "</span></p><ul><li>小蓝：会议纪要 Skill 很好用</li><li>系统：你的 Prompt "
                 "已通过审核</li></ul>");
    });
    // A page whose frame is itself a contract page with other state: only the main frame's state counts.
    server.Get("/community/embedded", [](const httplib::Request& request, httplib::Response& response) {
        // The outer page says 2 and the framed one 8, so a reader that mixes up the frames shows
        // the wrong count.
        page(request, response, "嵌入的消息",
             "<p>未读 <span data-vemo-unread=\"2\">2</span></p>"
             "<iframe id=\"inner\" src=\"/community/messages?unread=8\"></iframe>");
    });
    server.Get(
        "/community/creator/new/note", [](const httplib::Request& request, httplib::Response& response) {
            // The saved attribute starts empty even when ?text= fills the editor, and only the
            // button copies the current value into it. A difference between the two therefore
            // shows an unsaved draft.
            page(request, response, "发布图文笔记",
                 "<p><textarea id=\"editor\" data-vemo-editor data-vemo-saved=\"\">" +
                     escapedHtml(parameter(request, "text")) +
                     "</textarea></p><button id=\"save\" onclick=\""
                     "const e=document.getElementById('editor');e.setAttribute('data-vemo-saved',e.value)\">"
                     "保存草稿</button>");
        });
    server.Get("/community/post/gallery_1", [](const httplib::Request& request, httplib::Response& response) {
        // The dialog has no open attribute, so the gallery starts closed.
        page(request, response, "图集",
             "<button id=\"open-gallery\" onclick=\"VemoSite.openGallery()\">查看图集</button>"
             "<dialog id=\"gallery\" data-vemo-gallery><p>第 1 张，共 3 张</p>"
             "<button onclick=\"VemoSite.closeGallery()\">关闭</button></dialog>");
    });
    // The AI chat: ?state= loading | ready | generating, ?chat= the conversation, ?max= the draft's limit.
    server.Get("/community/ai", [state](const httplib::Request& request, httplib::Response& response) {
        std::string chatState;
        {
            // The lock covers only the copy; the page is built after it is released, so a slow
            // request does not block a test that sets the state.
            std::lock_guard lock(state->mutex);
            chatState = state->chatState;
        }
        // An address with ?state= wins over the shared state without changing it: with "ready"
        // stored, ?state=loading shows "loading" for that request alone. The maxlength attribute
        // limits typing, not the text from ?draft=, so a page may open with a draft already over
        // its limit.
        page(request, response, "维莫 AI",
             "<section id=\"chat\" data-vemo-chat data-vemo-chat-id=\"" +
                 escapedHtml(parameter(request, "chat", "chat-1")) + "\" data-vemo-chat-state=\"" +
                 escapedHtml(parameter(request, "state", chatState.c_str())) +
                 "\"><p>你好，我是维莫 AI。</p><textarea id=\"draft\" data-vemo-chat-draft maxlength=\"" +
                 escapedHtml(parameter(request, "max", "2000")) + "\">" +
                 escapedHtml(parameter(request, "draft")) + "</textarea></section>");
    });
    server.Get("/admin/overview", [](const httplib::Request& request, httplib::Response& response) {
        // Other accounts get the same address with status 200 and a notice instead of the table,
        // so a test must look for the table and not at the status.
        bool admin = account(request) == "admin";
        page(request, response, "运营管理工作台",
             admin ? "<table data-vemo-operations-table><tr><th>今日访问</th><th>新发布</th></tr>"
                     "<tr><td>1024</td><td>37</td></tr></table>"
                   : "<p>此页面仅对运营管理员开放。</p>");
    });
    // A resource page; ?resource= replaces the id its "找 Skill" link asks for.
    server.Get(R"(/community/skills/([A-Za-z0-9_-]+))",
               [](const httplib::Request& request, httplib::Response& response) {
                   // The path pattern admits only letters, digits, underscores and hyphens, but
                   // ?resource= may hold anything, hence the escaping below. For
                   // /community/skills/one?resource=two the link asks for "two".
                   std::string id = parameter(request, "resource", request.matches[1].str().c_str());
                   page(request, response, "会议纪要助手",
                        "<p>把会议录音整理成纪要的 Skill。</p><p><a id=\"find-skill\" data-vemo-find "
                        "data-vemo-resource=\"" +
                            escapedHtml(id) +
                            "\" data-vemo-query=\"会议纪要\" href=\"/community/library\">找 Skill</a></p>");
               });
}

} // namespace ostrel::testsite
