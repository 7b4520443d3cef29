/*
 * Runs an HTTPS and a plain HTTP server on loopback and writes the files a client needs to reach
 * them. TestSite::start creates the certificate, binds both ports, writes the settings with those
 * ports, and then serve() registers the routes and starts one listening thread per server.
 * Handlers run on server threads and share the request log, the load callback and the stop flag
 * with the caller under one mutex. Community pages travel as a JSON table inside the HTML, and the
 * page script draws the current one and moves between them without a new request. Destruction
 * wakes the handlers that are waiting before it stops the servers and joins their threads.
 */
#include "TestSite.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Certificate.h"
#include "ContractPages.h"
#include "DownloadRoutes.h"
#include "HostilePages.h"

namespace ostrel::testsite {
namespace {

using Json = nlohmann::json;

// The site's page-world API: a theme preference and a client-side router for the community pages.
constexpr const char* pageScript = R"JS(
window.documentStamp = Math.random().toString(36).slice(2);
window.VemoTheme = {
  getPreference() { return localStorage.getItem("vemo-theme") || "system"; },
  setPreference(preference) {
    localStorage.setItem("vemo-theme", preference);
    document.documentElement.dataset.theme = preference;
  },
};
document.documentElement.dataset.theme = window.VemoTheme.getPreference();
window.CommunityRouter = {
  parse(target) {
    try {
      const url = new URL(target, location.href);
      if (url.origin !== location.origin || !url.pathname.startsWith("/community/")) return null;
      // Pages this script cannot draw (the server's own pages) are loaded in full.
      if (typeof PAGES !== "undefined" && !PAGES[url.pathname]) return null;
      return { path: url.pathname, search: url.search };
    } catch (error) {
      return null;
    }
  },
};
function render(path) {
  const page = PAGES[path] || { title: "社区页面", body: "<p>" + path + "</p>" };
  document.title = page.title;
  document.querySelector("main").innerHTML = "<h1>" + page.title + "</h1>" + page.body;
  setUp();
}
function setUp() {
  const blob = document.getElementById("blob");
  if (blob) blob.href = URL.createObjectURL(new Blob(["奥屿导出的笔记\n"], { type: "application/octet-stream" }));
}
document.addEventListener("click", (event) => {
  const link = event.target.closest && event.target.closest("a[href]");
  if (!link || link.target || link.hasAttribute("download") || "full" in link.dataset) return;
  const route = window.CommunityRouter.parse(link.href);
  if (!route || !location.pathname.startsWith("/community/")) return;
  event.preventDefault();
  history.pushState({}, "", link.href);
  render(route.path);
});
window.addEventListener("popstate", () => render(location.pathname));
window.addEventListener("load", () => navigator.sendBeacon("/loaded", location.pathname));
window.framesLoaded = [];
window.addEventListener("message", (event) => window.framesLoaded.push(String(event.data)));
)JS";

// pageScript sets data-theme on the root element. The preference "system" matches no rule here, so
// color-scheme leaves the choice to the browser.
constexpr const char* style = R"CSS(
:root { color-scheme: light dark; font-family: "Noto Sans CJK SC", sans-serif; }
body { margin: 0; padding: 24px 40px; line-height: 1.6; }
[data-theme="dark"] body { background: #10131f; color: #e6e8f0; }
nav a, main a { margin-right: 14px; }
iframe { width: 320px; height: 120px; border: 1px solid #8884; }
)CSS";

// The parts are joined as HTML, not as text. A script in `head` runs before the body is parsed, so
// it has to wait for an event before it can touch body elements.
std::string htmlPage(const std::string& title, const std::string& head, const std::string& body) {
    return "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title +
           "</title><style>" + style + "</style>" + head + "</head><body>" + body + "</body></html>";
}

// The keys are exact URL paths. The server takes the title from this table, and the page script
// takes both title and body from its JSON copy. `foreign` and `plain` are origins without a
// trailing slash, since paths are appended directly.
Json communityPages(const std::string& foreign, const std::string& plain) {
    Json pages = Json::object();
    // The script's click handler leaves links with data-full, a target or a download attribute to
    // the browser; the other links under /community/ that the table knows are drawn in place. The
    // "#" of the blob link is a placeholder that setUp() replaces with an object URL after each
    // render.
    pages["/community/discover"] = {
        {"title", "发现"},
        {"body",
         "<p>本周精选：用 Prompt 整理会议纪要，用 Skill 自动生成周报。</p>"
         "<p><a id=\"mail\" href=\"mailto:hello@ostrel.example\">写信给我们</a>"
         "<a id=\"foreign\" href=\"" +
             foreign +
             "/foreign\">外部网站</a>"
             "<a id=\"download\" href=\"/files/guide.txt\" download>下载指南</a>"
             "<a id=\"attachment\" href=\"/files/attachment.txt\">附件下载</a>"
             "<a id=\"blob\" href=\"#\">导出笔记</a></p>"
             "<p><a id=\"blank-site\" href=\"/community/topics\" target=\"_blank\">在新窗口打开社区</a>"
             "<a id=\"blank-foreign\" href=\"" +
             foreign +
             "/foreign\" target=\"_blank\">在新窗口打开外部网站</a></p>"
             "<form id=\"foreign-post\" method=\"post\" action=\"" +
             foreign +
             "/foreign-post\"><input name=\"q\" value=\"提示词\"><button>提交到外部网站</button></form>"
             "<p><a id=\"topics\" href=\"/community/topics\">社区</a>"
             "<a id=\"post\" href=\"/community/post/abc_1\">精选帖子</a>"
             "<a id=\"frames\" href=\"/community/frames\">嵌入内容</a>"
             "<a id=\"unavailable\" data-full href=\"/status/503\">维护中的页面</a>"
             "<a id=\"busy\" data-full href=\"/status/429\">繁忙的页面</a>"
             "<a id=\"slow\" data-full href=\"/slow?ms=3000\">较慢的页面</a></p>"},
    };
    pages["/community/dialogs"] = {
        {"title", "对话框"},
        {"body", "<iframe id=\"dialog-frame\" src=\"" + foreign + "/frame?kind=dialog\"></iframe>"},
    };
    // nlohmann::json turns a braced list into an object when each element is a pair starting with
    // a string, which is why these entries need the double braces.
    pages["/community/topics"] = {{"title", "社区"}, {"body", "<p>话题：如何写出好用的 Skill？</p>"}};
    pages["/community/post/abc_1"] = {{"title", "精选帖子"},
                                      {"body", "<p>三步写出一个会议纪要 Skill。</p><p>奥屿 Ostrel 社区</p>"}};
    pages["/community/library"] = {{"title", "资源库"}, {"body", "<p>Skill 与 Prompt 资源。</p>"}};
    // One frame comes from the HTTPS server under its other host name and one from the plain
    // server, so an HTTPS page embeds both a secure and an insecure frame.
    pages["/community/frames"] = {
        {"title", "嵌入内容"},
        {"body", "<iframe id=\"https-frame\" src=\"" + foreign +
                     "/frame?kind=https\"></iframe>"
                     "<iframe id=\"http-frame\" src=\"" +
                     plain + "/frame?kind=http\"></iframe>"},
    };
    return pages;
}

// PAGES has to be defined in the same page as pageScript, whose router and render() read it.
// Drawing waits for DOMContentLoaded because the script sits in the head and the main element it
// fills does not exist yet.
std::string communityPage(const Json& pages, const std::string& path) {
    std::string head =
        "<script>const PAGES = " + pages.dump() + ";\n" + pageScript +
        "\ndocument.addEventListener(\"DOMContentLoaded\", () => render(location.pathname));</script>";
    std::string body =
        "<nav><a href=\"/community/discover\">发现</a><a href=\"/community/topics\">社区</a>"
        "<a href=\"/community/library\">资源库</a><a data-full href=\"/\">首页</a></nav><main></main>";
    // An unlisted path gets the same fallback title that render() uses, so the title does not
    // change when the script runs.
    auto title = pages.contains(path) ? pages[path]["title"].get<std::string>() : std::string("社区页面");
    return htmlPage(title, head, body);
}

} // namespace

// Each step needs the one before: the certificate for the TLS server, the bound ports for the
// settings, and all of them for serve(). An early return destroys the half-built site, and the
// destructor's checks for null servers and unjoinable threads allow that.
Result<std::unique_ptr<TestSite>> TestSite::start(const std::filesystem::path& folder, Options options) {
    auto certificate = Certificate::create();
    if (!certificate) {
        return fail(certificate.error());
    }
    // The object is on the heap from the start because serve() stores `this` in handlers and
    // threads; returning the unique_ptr leaves its address unchanged.
    std::unique_ptr<TestSite> site(new TestSite());
    site->folder_ = folder;
    site->options_ = std::move(options);
    std::filesystem::create_directories(folder);
    const auto write = [](const std::filesystem::path& file, const std::string& text) {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
        return static_cast<bool>(out);
    };
    if (!write(site->certificatePath(), certificate->pem())) {
        return fail(Failure::transport("cannot write the certificate"));
    }
    // Without extra certificates the settings point at certificate.pem itself. With them, a second
    // file holds the site's own certificate followed by the extra ones, and certificate.pem keeps
    // just the site's.
    auto trusted = site->certificatePath();
    if (!site->options_.trustedPem.empty()) {
        trusted = folder / "trusted.pem";
        if (!write(trusted, certificate->pem() + site->options_.trustedPem)) {
            return fail(Failure::transport("cannot write the certificate"));
        }
    }
    site->secure_ = std::make_unique<httplib::SSLServer>(certificate->x509(), certificate->key());
    site->plain_ = std::make_unique<httplib::Server>();
    if (!site->secure_->is_valid()) {
        return fail(Failure::transport("cannot set up TLS"));
    }
    site->securePort_ = site->secure_->bind_to_any_port("127.0.0.1");
    site->plainPort_ = site->plain_->bind_to_any_port("127.0.0.1");
    if (site->securePort_ <= 0 || site->plainPort_ <= 0) {
        return fail(Failure::transport("cannot bind a loopback port"));
    }
    {
        Json settings = {
            {"siteOrigin", site->origin()},
            {"trustedCertificates", trusted.string()},
            {"githubWebHost", "localhost:" + std::to_string(site->securePort_)},
        };
        // These come after the site's own keys, so an option with the same key, such as
        // siteOrigin, replaces the site's value.
        for (const auto& [key, value] : site->options_.settings) {
            settings[key] = value;
        }
        std::ofstream out(site->settingsPath(), std::ios::binary | std::ios::trunc);
        out << settings.dump(2) << "\n";
        if (!out) {
            return fail(Failure::transport("cannot write the settings"));
        }
    }
    site->serve();
    return site;
}

// The flag is set under the mutex so that a handler between checking it and going to sleep cannot
// miss the wake-up. Waking comes before the joins, because a listening thread cannot finish while
// one of its handlers still sleeps in /stall.
TestSite::~TestSite() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    stopping_.notify_all();
    if (secure_) {
        secure_->stop();
    }
    if (plain_) {
        plain_->stop();
    }
    if (secureThread_.joinable()) {
        secureThread_.join();
    }
    if (plainThread_.joinable()) {
        plainThread_.join();
    }
}

// May be called while the servers run: /loaded copies the callback under the same mutex. An empty
// function turns reporting off.
void TestSite::onPageLoaded(std::function<void()> report) {
    std::lock_guard lock(mutex_);
    onPageLoaded_ = std::move(report);
}

std::string TestSite::origin() const {
    return "https://127.0.0.1:" + std::to_string(securePort_);
}

std::string TestSite::foreignOrigin() const {
    return "https://localhost:" + std::to_string(securePort_);
}

std::string TestSite::plainOrigin() const {
    return "http://127.0.0.1:" + std::to_string(plainPort_);
}

// The contract state has its own mutex, shared with the contract pages' handlers, and mutex_ is
// not involved. serve() creates the state, so it exists once start() has returned a site.
void TestSite::setChatState(std::string state) {
    std::lock_guard lock(contract_->mutex);
    contract_->chatState = std::move(state);
}

// Compares whole paths, so /files does not count /files/guide.txt. The log is filled by loggers
// that receive the finished response, so a request still held in /stall is not counted yet.
int TestSite::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const auto& entry : log_) {
        count += entry == path ? 1 : 0;
    }
    return count;
}

// Registers the routes in order of precedence and starts the threads last. The handlers outlive
// this call, so they capture the local helpers and the page table by value.
void TestSite::serve() {
    Json pages = communityPages(foreignOrigin(), plainOrigin());
    // A download page whose path is already in the table replaces the entry there.
    pages.update(downloadPages());
    auto logger = [this](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(mutex_);
        log_.push_back(request.path);
    };
    secure_->set_logger(logger);
    // Both servers write to one log; the prefix keeps /frame over HTTPS apart from http:/frame.
    plain_->set_logger([this](const httplib::Request& request, const httplib::Response&) {
        std::lock_guard lock(mutex_);
        log_.push_back("http:" + request.path);
    });

    auto html = [](httplib::Response& response, const std::string& text, int status = 200) {
        response.status = status;
        response.set_content(text, "text/html; charset=utf-8");
    };
    auto foreignHost = [this](const httplib::Request& request) {
        return request.get_header_value("Host").starts_with("localhost");
    };
    // httplib answers with the first route that matches, so these come before the test pages.
    if (options_.routes) {
        options_.routes(*secure_);
    }

    // Shared ownership lets the contract routes and setChatState() work on the same state.
    contract_ = std::make_shared<ContractState>();
    addContractPages(*secure_, contract_);
    secure_->Get("/", [=](const httplib::Request& request, httplib::Response& response) {
        if (foreignHost(request)) {
            html(response, htmlPage("外部网站", "", "<h1>外部网站</h1>"));
            return;
        }
        html(response,
             htmlPage(
                 "奥屿首页", std::string("<script>") + pageScript + "</script>",
                 "<h1>奥屿 Ostrel</h1><p>一个关于 AI Skill 与 Prompt 的社区。</p>"
                 "<p><a href=\"/community/discover\">进入发现</a> <a href=\"/pricing\">会员权益</a></p>"));
    });
    // Unknown community paths also get a 200 page; the script then draws its fallback with the
    // path as text.
    secure_->Get(R"(/community/.*)", [=](const httplib::Request& request, httplib::Response& response) {
        html(response, communityPage(pages, request.path));
    });
    // The pattern must match the whole path: /admin and /admin/users match, /administrator does
    // not.
    secure_->Get(R"(/(admin|admin/.*|pricing|help))",
                 [=](const httplib::Request& request, httplib::Response& response) {
                     std::string title = request.path.starts_with("/admin") ? "运营管理工作台" : "奥屿";
                     html(response, htmlPage(title, std::string("<script>") + pageScript + "</script>",
                                             "<h1>" + title + "</h1><p>" + request.path + "</p>"));
                 });
    secure_->Get("/status/503", [=](const httplib::Request&, httplib::Response& response) {
        html(response, htmlPage("维护中", "", "<h1>维护中</h1>"), 503);
    });
    secure_->Get("/status/429", [=](const httplib::Request&, httplib::Response& response) {
        html(response, htmlPage("繁忙", "", "<h1>繁忙</h1>"), 429);
    });
    // Waits on the condition variable rather than sleeping, so shutdown ends the delay at once and
    // mutex_ stays free for other handlers meanwhile. The delay is clamped: ms=-5 gives 0 and
    // ms=500000 gives 120000; without the parameter it is 3000.
    secure_->Get("/slow", [this, html](const httplib::Request& request, httplib::Response& response) {
        long ms = request.has_param("ms") ? std::stol(request.get_param_value("ms")) : 3000;
        std::unique_lock lock(mutex_);
        stopping_.wait_for(lock, std::chrono::milliseconds(std::clamp(ms, 0L, 120000L)),
                           [this] { return stopped_; });
        lock.unlock();
        html(response, htmlPage("较慢的页面", "", "<h1>较慢的页面</h1>"));
    });
    // Holds the response until the destructor sets stopped_, then ends with an empty 204.
    secure_->Get("/stall", [this](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        stopping_.wait(lock, [this] { return stopped_; });
        response.status = 204;
    });
    secure_->Get("/files/guide.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("奥屿使用指南\n", "text/plain; charset=utf-8");
    });
    // The header asks for a download even though the link has no download attribute; guide.txt is
    // the opposite case, where the link alone asks for it.
    secure_->Get("/files/attachment.txt", [](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"attachment.txt\"");
        response.set_content("附件内容\n", "text/plain; charset=utf-8");
    });
    secure_->Get("/foreign", [=](const httplib::Request&, httplib::Response& response) {
        html(response, htmlPage("外部网站", "", "<h1>外部网站</h1>"));
    });
    secure_->Post("/foreign-post", [=](const httplib::Request&, httplib::Response& response) {
        html(response, htmlPage("外部网站", "", "<h1>已提交</h1>"));
    });
    // Reports to the parent page, whose script collects the messages in framesLoaded. kind=https
    // posts "frame:https". For kind=dialog the three dialogs open one after another and the
    // message carries the answers: cancelling both confirm and prompt gives "dialog:false:null".
    auto frame = [=](const httplib::Request& request, httplib::Response& response) {
        std::string kind = request.get_param_value("kind");
        std::string script = kind == "dialog" ? "const answer = confirm('外部的确认'); alert('外部的提醒');"
                                                "const text = prompt('外部的输入', '默认');"
                                                "parent.postMessage('dialog:' + answer + ':' + text, '*');"
                                              : "parent.postMessage(\"frame:" + kind + "\", \"*\");";
        html(response,
             htmlPage("嵌入", "<script>" + script + "</script>", "<p>嵌入的 " + kind + " 页面</p>"));
    };
    secure_->Get("/frame", frame);
    plain_->Get("/frame", frame);
    // The page script's beacon arrives here. The callback is copied under the lock and called
    // after it is released, so it can itself call requests() or onPageLoaded() without deadlocking
    // on mutex_.
    secure_->Post("/loaded", [this](const httplib::Request&, httplib::Response& response) {
        std::function<void()> report;
        {
            std::lock_guard lock(mutex_);
            report = onPageLoaded_;
        }
        if (report) {
            report();
        }
        response.status = 204;
    });
    secure_->Get("/api/community/resources", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(R"({"data":{"items":[],"total":0}})", "application/json");
    });

    // This callback blocks its caller until shutdown, while the one for the download routes
    // returns the current flag at once.
    serveHostilePages(*secure_, origin(), foreignOrigin(), [this] {
        std::unique_lock lock(mutex_);
        stopping_.wait(lock, [this] { return stopped_; });
    });
    addDownloadRoutes(*secure_, foreignOrigin(), [this] {
        std::lock_guard lock(mutex_);
        return stopped_;
    });

    // Starting the threads after the last registration means no request meets a partly filled
    // route table.
    secureThread_ = std::thread([this] { secure_->listen_after_bind(); });
    plainThread_ = std::thread([this] { plain_->listen_after_bind(); });
}

} // namespace ostrel::testsite
