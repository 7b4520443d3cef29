#include "HostilePages.h"

#include <map>

#include <httplib.h>

namespace ostrel::testsite {
namespace {

std::string page(const std::string& title, const std::string& script, const std::string& body) {
    return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title><script>" + script + "</script></head><body>" + body + "</body></html>";
}

// A frame page whose whole area is one target: `element` (a link, or a text whose click runs `onClick`).
// It reports "ready" once it can be clicked and "clicked" after a click.
std::string clickable(const std::string& element, const std::string& onClick) {
    return "addEventListener('DOMContentLoaded', () => {"
           "document.body.innerHTML = '" +
           element +
           "'; const target = document.body.firstElementChild;"
           "target.style.cssText = 'display:block;position:fixed;inset:0;margin:0';"
           "target.addEventListener('click', () => { " +
           onClick + " report('clicked'); }); report('ready'); });";
}

// What each foreign frame does as it loads; `report(text)` posts to the site page above it.
std::map<std::string, std::string> foreignFrames(const std::string& site, const std::string& foreign) {
    const std::string signIn = foreign + "/login";
    const std::string topics = site + "/community/topics";
    return {
        {"js-prompt",
         "const child = document.createElement('iframe');"
         "child.src = \"javascript:top.postMessage('prompt:' + prompt('请输入密码', ''), '*'), ''\";"
         "document.documentElement.appendChild(child);"},
        {"js-alert-flood", "const child = document.createElement('iframe');"
                           "child.src = \"javascript:for (let i = 0; i < 200; ++i) alert('x');"
                           "top.postMessage('flood:done', '*'), ''\";"
                           "document.documentElement.appendChild(child);"},
        {"print", "window.print(); report('print:done');"},
        {"restore", "delete window.alert; window.alert = () => 'restored';"
                    "report('restore:' + String(alert('x')) + ':' + String(confirm('x')));"},
        // A person's click anywhere in the frame (which covers the site page) starts each of these.
        {"top-signin", clickable("<a target=\"_top\" href=\"" + signIn + "\">登录</a>", "")},
        {"blank-signin", clickable("<a target=\"_blank\" href=\"" + signIn + "\">登录</a>", "")},
        {"top-location-signin", clickable("<p>登录</p>", "top.location = '" + signIn + "';")},
        {"open-signin", clickable("<p>登录</p>", "window.open('" + signIn + "');")},
        {"top-blank", clickable("<p>空白</p>", "top.location = 'about:blank';")},
        // One click that asks for forty windows of a site page.
        {"open-flood",
         clickable("<p>打开</p>", "for (let i = 0; i < 40; ++i) window.open('" + topics + "');")},
        // Links that leave the frame: a site page in a new window, the mail program, a web page and the
        // sign-in page in the top page without a Referer, and a site file saved without one.
        {"blank-site", clickable("<a target=\"_blank\" href=\"" + topics + "\">话题</a>", "")},
        {"mailto", clickable("<a href=\"mailto:someone@example.com\">写信</a>", "")},
        {"noreferrer-web",
         clickable("<a rel=\"noreferrer\" target=\"_top\" href=\"https://example.com/\">网页</a>", "")},
        {"noreferrer-signin",
         clickable("<a rel=\"noreferrer\" target=\"_top\" href=\"" + signIn + "\">登录</a>", "")},
        {"noreferrer-download",
         clickable("<a rel=\"noreferrer\" download href=\"" + site + "/downloads/file?bytes=10\">下载</a>",
                   "")},
        {"base-blank-site",
         "document.head.append(Object.assign(document.createElement('base'), { target: '_blank' }));" +
             clickable("<a href=\"" + topics + "\">话题</a>", "")},
        // Printing through the editing command, in the frame and in a blank child it made.
        {"exec-print",
         "addEventListener('DOMContentLoaded', () => {"
         "const child = document.body.appendChild(document.createElement('iframe'));"
         "const answers = [document.execCommand('print'), child.contentDocument.execCommand('print'),"
         "document.queryCommandSupported('print'), document.queryCommandEnabled('print'),"
         "child.contentDocument.queryCommandSupported('print')];"
         "report('exec:' + answers.join(':')); });"},
        // A person's click on a file input, on a text whose click asks for a picker, and on a file input
        // inside a closed shadow root.
        {"file-input", clickable("<input type=\"file\">", "")},
        {"file-picker",
         clickable("<p>选择文件</p>", "const input = document.createElement('input');"
                                      "input.type = 'file'; document.body.append(input);"
                                      "try { input.showPicker(); } catch (e) { report(e.name); }")},
        {"shadow-file-input",
         "addEventListener('DOMContentLoaded', () => {"
         "const host = document.body.appendChild(document.createElement('div'));"
         "const root = host.attachShadow({ mode: 'closed' });"
         "root.innerHTML = '<input type=\"file\" style=\"position:fixed;inset:0;width:100%;height:100%\">';"
         "root.firstElementChild.addEventListener('click', () => report('clicked')); report('ready'); });"},
        // A click that asks to lock the pointer and to send desktop notifications.
        {"permissions",
         "document.addEventListener('pointerlockchange', () => report('lock:' + "
         "Boolean(document.pointerLockElement)));"
         "document.addEventListener('pointerlockerror', () => report('lock:refused'));" +
             clickable("<p>锁定</p>",
                       "document.body.requestPointerLock();"
                       "Notification.requestPermission().then((p) => report('notify:' + p));")},
        // With no click: a site attachment loaded into the frame itself and into a child, and a site page
        // assigned to the top page.
        {"frame-downloads", "for (const src of ['" + site +
                                "/downloads/file?bytes=10&name=child.bin', '/hostile/self-download']) {"
                                "const child = document.createElement('iframe'); child.src = src;"
                                "document.documentElement.appendChild(child); } report('framed');"},
        {"self-download", "location = '" + site + "/downloads/file?bytes=10&name=self.bin';"},
        {"top-site", "report('assigning'); top.location = '" + topics + "';"},
        {"file-redirect", "const child = document.createElement('iframe');"
                          "child.src = '/hostile/to-file';"
                          "document.documentElement.appendChild(child); report('framed');"},
    };
}

} // namespace

void serveHostilePages(httplib::SSLServer& server, const std::string& siteOrigin,
                       const std::string& foreignOrigin, std::function<void()> waitForStop) {
    auto frames = foreignFrames(siteOrigin, foreignOrigin);
    // A site page that frames the foreign page of one case and collects what it reports.
    server.Get(R"(/embed/([a-z-]+))",
               [foreignOrigin](const httplib::Request& request, httplib::Response& response) {
                   std::string name = request.matches[1];
                   response.set_content(
                       page("嵌入的外部页面",
                            "window.framesLoaded = [];"
                            "window.addEventListener('message', (event) => "
                            "window.framesLoaded.push(String(event.data)));",
                            "<h1>嵌入的外部页面</h1><p><a id=\"signin\" href=\"" + foreignOrigin +
                                "/login\">登录</a></p><iframe "
                                "style=\"position:fixed;inset:0;width:100vw;height:100vh;border:0\" src=\"" +
                                foreignOrigin + "/hostile/" + name + "\"></iframe>"),
                       "text/html; charset=utf-8");
               });
    server.Get(
        R"(/hostile/([a-z-]+))", [frames](const httplib::Request& request, httplib::Response& response) {
            std::string name = request.matches[1];
            if (name == "to-file") {
                response.set_redirect("file:///etc/hostname");
                return;
            }
            // HTTP authentication whose realm reads like the site's sign-in; alice:secret passes.
            if (name == "auth") {
                if (request.get_header_value("Authorization") == "Basic YWxpY2U6c2VjcmV0") {
                    response.set_content(page("已登录", "", "<h1>已登录</h1>"), "text/html; charset=utf-8");
                    return;
                }
                response.status = 401;
                response.set_header("WWW-Authenticate", "Basic realm=\"奥屿账号登录：请输入密码\"");
                response.set_content(page("需要登录", "", "<p>需要登录</p>"), "text/html; charset=utf-8");
                return;
            }
            auto found = frames.find(name);
            if (found == frames.end()) {
                response.status = 404;
                return;
            }
            response.set_content(page("外部页面",
                                      "const report = (text) => top.postMessage(text, '*');" + found->second,
                                      "<p>外部页面</p>"),
                                 "text/html; charset=utf-8");
        });
    server.Get("/login", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page("登录", "", "<h1>登录</h1>"), "text/html; charset=utf-8");
    });
    server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("file:///etc/hostname");
    });
    // A site page whose image never arrives.
    server.Get("/stalled-image", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(page("图片", "", "<h1>图片</h1><img src=\"/stall\">"),
                             "text/html; charset=utf-8");
    });
    // A site page that sends its headers and the start of its body, then nothing more.
    server.Get("/stalled-body", [waitForStop](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/html; charset=utf-8", [waitForStop](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) {
                    std::string start =
                        "<!doctype html><html><head><meta charset=\"utf-8\"><title>半截页面</title>"
                        "</head><body><h1>半截页面</h1>" +
                        std::string(4096, ' ');
                    sink.write(start.data(), start.size());
                    return true;
                }
                waitForStop();
                sink.done();
                return true;
            });
    });
    // A site page that adds history entries as fast as the engine lets it.
    server.Get("/push-flood", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(
            page("历史",
                 "let n = 0; setInterval(() => { for (let i = 0; i < 100; ++i) {"
                 "try { history.pushState({ n }, '', '?n=' + (n++)); } catch (e) {} } }, 0);",
                 "<h1>历史</h1>"),
            "text/html; charset=utf-8");
    });
}

} // namespace ostrel::testsite
