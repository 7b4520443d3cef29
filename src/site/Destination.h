// The fixed map of the site's sections that the sidebar, the Go menu, the quick-go palette, the start-page
// setting and the window title know by name.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

struct Destination {
    // The fields view static text: destinations are the entries of the tables below.
    std::string_view path;     // site path, possibly with a query; resolve with Site::url
    std::string_view label;    // display name
    std::string_view symbol;   // SF Symbols name; the interface maps it to an icon of its own theme
    std::string_view keywords; // extra search words separated by single spaces; may be empty

    static const Destination home;
    static const Destination discover;
    static const Destination ai;
    static const Destination library;
    static const Destination help;
    static const Destination operations;

    // The primary sections, the publishing shortcuts and the remaining pages, in their fixed order.
    static const std::array<Destination, 9> main;
    static const std::array<Destination, 4> publishing;
    static const std::array<Destination, 15> more;
    // main + publishing + more: the list the Go menu, the palette and the window title search. Menu item
    // tags are 100 plus the index in it, so the order never changes.
    static const std::array<Destination, 28> all;

    // The section a page at `path` belongs to.
    static std::optional<Destination> selected(std::string_view path);
    // The site-search path ("/community/search?q=…") for typed text; none for blank text.
    static std::optional<std::string> search(std::string_view text);
    // The section a new window opens for the stored start page: `home` or an entry of `main` with exactly
    // that path, otherwise `discover`.
    static Destination start(std::string_view storedPath);

    friend bool operator==(const Destination&, const Destination&) = default;
};

inline constexpr Destination Destination::home{"/", "奥屿首页", "globe.asia.australia", "home"};
inline constexpr Destination Destination::discover{"/community/discover", "发现", "safari",
                                                   "图文 笔记 周报 discover"};
inline constexpr Destination Destination::ai{"/community/ai", "维莫 AI", "sparkles", "助手 chat 对话"};
inline constexpr Destination Destination::library{"/community/library", "资源库", "square.grid.2x2",
                                                  "skill prompt library"};
inline constexpr Destination Destination::help{"/help", "帮助中心", "questionmark.circle", ""};
inline constexpr Destination Destination::operations{"/admin", "运营管理工作台", "rectangle.3.group",
                                                     "管理台 后台 运营数据 运维服务台 审核 admin"};

inline constexpr std::array<Destination, 9> Destination::main{{
    discover,
    ai,
    library,
    {"/community/topics", "社区", "bubble.left.and.bubble.right", "话题 讨论"},
    {"/community/messages", "消息", "paperplane", "私信 通知"},
    {"/community/profile", "工作台", "rectangle.grid.2x2", "最近成果 继续任务 个人 账号"},
    {"/community/resources/library", "收藏与已获资源", "bookmark", "我的资源 收藏 已获得"},
    {"/community/creator", "创作中心", "square.and.pencil", "发布 草稿"},
    {"/community/tools/experience", "任务中心", "checklist", "练习任务 工作包 成果 挑战"},
}};

inline constexpr std::array<Destination, 4> Destination::publishing{{
    {"/community/creator/new/note", "发布图文笔记", "photo.on.rectangle", ""},
    {"/community/creator/new/discussion", "发起讨论", "bubble.left", ""},
    {"/community/creator/new/prompt", "分享 Prompt", "text.quote", ""},
    {"/community/creator/new/skill", "分享 Skill", "shippingbox", ""},
}};

inline constexpr std::array<Destination, 15> Destination::more{{
    home,
    {"/community/library?type=skill", "Skill 资源", "shippingbox", ""},
    {"/community/library?type=prompt", "Prompt 资源", "text.quote", ""},
    {"/community/library?type=pack", "工作包", "square.stack.3d.up", ""},
    {"/community/profile/lists", "收藏夹", "books.vertical", "笔记"},
    {"/community/tools/instant", "Prompt 练习", "wand.and.stars", ""},
    {"/community/tools/playground", "互动练习", "gamecontroller", ""},
    {"/pricing", "会员权益", "crown", "升级 Pro"},
    {"/orders", "我的订单", "receipt", ""},
    {"/downloads", "已购下载", "square.and.arrow.down", ""},
    {"/account/security", "账号安全", "lock.shield", ""},
    {"/community/feedback", "意见反馈", "envelope", ""},
    help,
    {"/community/about", "关于奥屿", "info.circle", ""},
    operations,
}};

inline constexpr std::array<Destination, 28> Destination::all = [] {
    std::array<Destination, 28> out{};
    std::size_t i = 0;
    for (const auto& d : main) {
        out[i++] = d;
    }
    for (const auto& d : publishing) {
        out[i++] = d;
    }
    for (const auto& d : more) {
        out[i++] = d;
    }
    return out;
}();

} // namespace ostrel

template <> struct std::hash<ostrel::Destination> {
    std::size_t operator()(const ostrel::Destination& d) const noexcept {
        std::size_t seed = 0;
        for (std::string_view field : {d.path, d.label, d.symbol, d.keywords}) {
            seed ^= std::hash<std::string_view>{}(field) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        }
        return seed;
    }
};
