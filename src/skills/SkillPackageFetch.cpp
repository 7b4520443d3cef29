// Resolving a Skill's source on GitHub: the archive road for a full lowercase commit id, the listing road
// (commit lookup, recursive tree, raw files checked against their blob ids) for any other ref.
#include <algorithm>
#include <set>

#include "base/HttpSession.h"
#include "base/Settings.h"
#include "base/TaskGroup.h"
#include "base/Url.h"
#include "skills/ArchiveReader.h"
#include "skills/SkillPackage.h"
#include "skills/Utf8.h"

namespace ostrel {
namespace {

constexpr std::size_t archiveLimit = 16'777'216;
constexpr std::size_t apiLimit = 8'388'608;
constexpr std::size_t parallelDownloads = 4;
constexpr std::size_t longestRef = 180;

bool isLowerHexId(std::string_view text) {
    return text.size() == 40 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

bool refCharacters(std::string_view ref) {
    return !ref.empty() && ref.size() <= longestRef && std::all_of(ref.begin(), ref.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '.' || c == '/' || c == '-';
    });
}

// A repository path as it may stand in a URL path: every byte outside the unreserved and sub-delimiter
// characters (a space, non-ASCII letters…) percent-encoded.
std::string encodedPath(std::string_view path) {
    return Url::percentEncoded(path, "!$&'()*+,/:;=@");
}

struct Selected {
    SkillPackage::Tree::Entry entry;
    std::string relative;
};

struct Selection {
    std::vector<Selected> files;
    std::vector<std::string> skipped; // hidden files left out at the user's choice
};

// The entries a package rule refused, under the rule that refused first: the whole listing is walked, so
// that the refusal names every entry of that rule, and tells whether all objections were hidden files.
class Refusals {
public:
    void add(const char* rule, std::string relative, bool hidden) {
        if (!rule_)
            rule_ = rule;
        if (rule_ == std::string_view(rule))
            paths_.push_back(std::move(relative));
        hiddenOnly_ = hiddenOnly_ && hidden;
    }
    [[nodiscard]] Result<void> outcome() const {
        if (!rule_)
            return {};
        return fail(SkillPackageError(rule_, paths_, hiddenOnly_));
    }

private:
    const char* rule_ = nullptr;
    std::vector<std::string> paths_;
    bool hiddenOnly_ = true;
};

bool plainFile(const SkillPackage::Tree::Entry& entry) {
    return entry.type == "blob" && (entry.mode == "100644" || entry.mode == "100755");
}

bool plainFolder(const SkillPackage::Tree::Entry& entry) {
    return entry.type == "tree" && entry.mode == "040000";
}

// Picks the Skill folder's files out of the listing, holding every limit before a byte is downloaded.
Result<Selection> select(const SkillPackage::Tree& tree, const std::string& path, bool skipHidden) {
    static constexpr const char* unsafe = "目录包含隐藏或不安全的文件。";
    static constexpr const char* linked = "目录包含链接或子模块，无法安全安装。";
    static constexpr const char* limits = "安装包超过 160 个文件、单文件 2 MB 或总计 8 MB 的限制。";
    const std::string prefix = path.empty() ? std::string() : path + "/";
    std::set<std::string> seen;
    Selection selection;
    Refusals refusals;
    std::int64_t total = 0;
    for (const auto& entry : tree.tree) {
        if (!entry.path.starts_with(prefix)) {
            continue;
        }
        std::string relative = entry.path.substr(prefix.size());
        const bool repeated = !seen.insert(utf8::lowercased(relative)).second;
        if (!SkillPackage::safe(relative) || repeated) {
            const bool hidden = !repeated && SkillPackage::hidden(relative) &&
                                (plainFolder(entry) || (plainFile(entry) && isLowerHexId(entry.sha)));
            if (hidden && skipHidden) {
                if (plainFile(entry))
                    selection.skipped.push_back(std::move(relative));
            } else {
                refusals.add(unsafe, std::move(relative), hidden);
            }
            continue;
        }
        if (plainFolder(entry)) {
            continue;
        }
        if (plainFile(entry)) {
            if (!isLowerHexId(entry.sha)) {
                refusals.add(linked, std::move(relative), false);
                continue;
            }
            const auto max = static_cast<std::int64_t>(SkillPackage::maxFileSize);
            if (!entry.size || *entry.size < 0 || *entry.size > max ||
                total + *entry.size > static_cast<std::int64_t>(SkillPackage::maxTotalSize) ||
                selection.files.size() >= SkillPackage::maxFiles) {
                refusals.add(limits, std::move(relative), false);
                continue;
            }
            total += *entry.size;
            selection.files.push_back({entry, std::move(relative)});
            continue;
        }
        refusals.add(linked, std::move(relative), false);
    }
    if (auto refused = refusals.outcome(); !refused) {
        return fail(refused.error());
    }
    if (std::none_of(selection.files.begin(), selection.files.end(),
                     [](const Selected& s) { return s.relative == "SKILL.md"; })) {
        return fail(SkillPackageError("指定目录没有 SKILL.md。"));
    }
    std::ranges::sort(selection.skipped);
    return selection;
}

// The archive's own size bounds, as opposed to a fault of the archive or of the Skill in it.
bool tooLarge(const Failure& failure) {
    const auto& sentence = failure.description();
    return failure.isMessage() && (sentence == "文件过大，已停止下载。" || sentence == "文件超过大小限制。" ||
                                   sentence == "仓库解压后超过 64 MB，已停止安装。");
}

Result<SkillPackage> archiveRoad(const HttpSession& session, const std::string& repository,
                                 const std::string& path, const std::string& commit, const std::string& name,
                                 const std::stop_token& stop, bool skipHidden) {
    const auto url =
        "https://" + Settings::current().githubArchiveHost + "/" + repository + "/tar.gz/" + commit;
    // The archive is read as it arrives; only the Skill folder's files are kept.
    ArchiveReader reader(SkillPackage{name, repository, path, commit, {}}, stop, skipHidden);
    if (auto read = SkillPackage::read(session, url, archiveLimit, stop,
                                       [&reader](std::string_view piece) { reader.feed(piece); });
        !read) {
        return fail(read.error());
    }
    return reader.finish();
}

Result<SkillPackage> listingRoad(const HttpSession& session, const std::string& repository,
                                 const std::string& path, const std::string& ref, const std::string& name,
                                 const std::stop_token& stop, bool skipHidden) {
    const auto& settings = Settings::current();
    const auto api = "https://" + settings.githubApiHost + "/repos/" + repository;

    auto commitBody = SkillPackage::read(session, api + "/commits/" + ref, apiLimit, stop);
    if (!commitBody) {
        return fail(commitBody.error());
    }
    auto revision = SkillPackage::Revision::decode(*commitBody);
    if (!revision) {
        return fail(revision.error());
    }
    // A full lowercase id is already the pin: the lookup must name that very commit.
    if (!isLowerHexId(revision->sha) || !isLowerHexId(revision->commit.tree.sha) ||
        (isLowerHexId(ref) && revision->sha != ref)) {
        return fail(SkillPackageError("无法锁定提交版本。"));
    }

    auto treeBody = SkillPackage::read(
        session, api + "/git/trees/" + revision->commit.tree.sha + "?recursive=1", apiLimit, stop);
    if (!treeBody) {
        return fail(treeBody.error());
    }
    auto tree = SkillPackage::Tree::decode(*treeBody);
    if (!tree) {
        return fail(tree.error());
    }
    if (tree->sha != revision->commit.tree.sha || tree->truncated) {
        return fail(SkillPackageError("仓库文件清单不完整，已停止安装。"));
    }
    auto selection = select(*tree, path, skipHidden);
    if (!selection) {
        return fail(selection.error());
    }
    const auto* selected = &selection->files;

    SkillPackage package{name, repository, path, revision->sha, {}};
    package.skipped = std::move(selection->skipped);
    const auto raw = "https://" + settings.githubRawHost + "/" + repository + "/" + package.commit + "/";
    // At most four downloads at once; the first failure stops the others, and leaving this scope stops and
    // awaits whatever still runs, before the session goes away.
    using Download = std::pair<std::string, std::string>;
    TaskGroup<Download> downloads(parallelDownloads, stop, TaskGroup<Download>::OnFailure::cancelRest);
    for (auto& file : *selected) {
        downloads.add([&session, url = raw + encodedPath(file.entry.path),
                       file](std::stop_token childStop) -> Result<Download> {
            const auto size = static_cast<std::size_t>(*file.entry.size);
            auto bytes = SkillPackage::read(session, url, size, childStop);
            if (!bytes) {
                return fail(bytes.error());
            }
            if (!SkillPackage::matchesBlob(*bytes, *file.entry.size, file.entry.sha) ||
                SkillPackage::isLfsPointer(*bytes)) {
                return fail(SkillPackageError("文件校验未通过，或仓库使用了 Git LFS。", {file.relative}));
            }
            return Download(file.relative, std::move(*bytes));
        });
    }
    while (auto result = downloads.next()) {
        if (!*result) {
            return fail(result->error());
        }
        package.files.insert(std::move(**result));
    }
    for (const auto& file : *selected) {
        if (file.entry.mode == "100755")
            package.executables.insert(file.relative);
    }

    if (auto valid = package.validateFiles(); !valid) {
        return fail(valid.error());
    }
    return package;
}

} // namespace

Result<SkillPackage> SkillPackage::fetch(const std::string& repository, const std::string& path,
                                         const std::string& ref, const std::string& expectedName,
                                         std::stop_token stop, const Options& how) {
    if (auto valid = validate(repository, path, expectedName); !valid) {
        return fail(valid.error());
    }
    const std::string pinned = ref.empty() ? std::string("HEAD") : ref;
    if (!safe(pinned) || !refCharacters(pinned)) {
        return fail(SkillPackageError("请核对 GitHub 分支或提交版本。"));
    }

    // One ephemeral session per fetch; it goes away with every way out of this function, and the
    // downloads of the listing road are stopped and joined before it does.
    HttpSession::Options options = HttpSession::defaults();
    options.idleTimeout = std::chrono::seconds(15);
    options.resourceTimeout = std::chrono::seconds(35);
    const HttpSession session(options);

    const bool skipHidden = how.skipHidden;
    auto package = isLowerHexId(pinned)
                       ? archiveRoad(session, repository, path, pinned, expectedName, stop, skipHidden)
                       : listingRoad(session, repository, path, pinned, expectedName, stop, skipHidden);
    // A large repository holding a small Skill: its folder alone, file by file, under the listing road's
    // own rules and bounds, at the commit the archive would have been.
    if (!package && isLowerHexId(pinned) && tooLarge(package.error())) {
        if (how.progress)
            how.progress(largeRepository);
        package = listingRoad(session, repository, path, pinned, expectedName, stop, skipHidden);
    }
    if (package || package.error().isMessage()) {
        return package;
    }
    if (stop.stop_requested()) {
        return fail(Failure::cancelled());
    }
    return fail(SkillPackageError("未能完整下载 Skill，请稍后重试。"));
}

Result<std::string> SkillPackage::read(const HttpSession& session, const std::string& url, std::size_t limit,
                                       std::stop_token stop) {
    std::string body;
    if (auto read = SkillPackage::read(session, url, limit, std::move(stop),
                                       [&body](std::string_view piece) { body.append(piece); });
        !read) {
        return fail(read.error());
    }
    return body;
}

Result<void> SkillPackage::read(const HttpSession& session, const std::string& url, std::size_t limit,
                                std::stop_token stop, const std::function<void(std::string_view)>& onBody) {
    if (stop.stop_requested()) {
        return fail(Failure::cancelled());
    }
    const auto& settings = Settings::current();
    const auto parsed = Url::parse(url);
    std::string authority;
    if (parsed && parsed->host()) {
        authority = *parsed->host() + (parsed->port() ? ":" + std::to_string(*parsed->port()) : "");
    }
    if (!parsed || parsed->scheme() != "https" || !parsed->host() || parsed->hasUserInfo() ||
        (authority != settings.githubApiHost && authority != settings.githubRawHost &&
         authority != settings.githubArchiveHost)) {
        return fail(SkillPackageError("仅支持 GitHub 公开仓库。"));
    }

    HttpRequest request;
    request.url = url;
    request.headers = {{"User-Agent", "VemoOstrel-Mac"}};
    request.timeout = std::chrono::seconds(60);
    request.httpsOnly = true;
    request.limit = limit;
    // Only a 200 answer's body is wanted; the status alone decides every other outcome.
    request.wantsBody = [](const HttpResponse& head) { return head.status == 200; };
    request.onBody = onBody;
    auto response = session.fetch(request, stop);
    if (!response) {
        return fail(response.error());
    }
    if (response->status != 200 || response->url != url) {
        if (response->status >= 300 && response->status <= 399) {
            return fail(SkillPackageError("仓库发生重定向，请核对最新来源。"));
        }
        if (response->status == 403 || response->status == 429) {
            return fail(SkillPackageError("GitHub 暂时限制访问，请稍后重试。"));
        }
        return fail(SkillPackageError("无法读取公开仓库，请核对版本、路径或网络。"));
    }
    switch (response->bodyState) {
    case HttpResponse::Body::announcedOverLimit:
        return fail(SkillPackageError("文件过大，已停止下载。"));
    case HttpResponse::Body::overLimit:
        return fail(SkillPackageError("文件超过大小限制。"));
    case HttpResponse::Body::skipped:
        return fail(SkillPackageError("无法读取公开仓库，请核对版本、路径或网络。"));
    case HttpResponse::Body::complete:
        break;
    }
    return {};
}

} // namespace ostrel
