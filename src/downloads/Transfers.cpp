/*
 * Moves each download through its life: add() lists a record, decideDestination() asks where to
 * save it and starts it saving, and finish() is the one way out to saved, cancelled or failed.
 * Ending a record lets go of its download, which is what makes running() false and hides the
 * record from find(), so later reports about it change nothing. Callbacks that may come late hold
 * the record and alive_ weakly and test both before touching anything. The suggested name is
 * cleaned before it is shown, and the path chosen by the user replaces it.
 */
#include "downloads/Transfers.h"

#include <sys/stat.h>

#include <cerrno>

#include <glib.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "base/Text.h"
#include "session/Workspace.h"

namespace ostrel {
namespace {

using State = Transfers::Item::State;

// Read in both directions by text() and state(), so each text must stay unique. A state without a
// row here would have an empty text.
constexpr std::pair<State, std::string_view> stateTexts[] = {
    {State::choosing, "选择保存位置"}, {State::saving, "正在下载"},         {State::saved, "已保存"},
    {State::cancelled, "已取消"},      {State::failed, "未能保存，请重试"},
};

// Where a suggested name is cut: path separators, the drive colon, control and format characters (which
// include the bidirectional embeddings, overrides and isolates that can disguise an extension).
bool separates(UChar32 c) {
    if (c == '/' || c == '\\' || c == ':') {
        return true;
    }
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)) {
        return true;
    }
    // The general category catches the rest, such as a tab (control) or the zero-width space
    // U+200B (format).
    auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// The last component of a slash-separated path, as a file name: trailing slashes do not count.
std::string_view lastComponent(std::string_view path) {
    // Stopping at one character keeps "/" from becoming empty: "a/b//" ends as "b", while "/"
    // stays "/" and cleanName() turns it into "_".
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    auto slash = path.rfind('/');
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// Linux file systems take names of at most 255 bytes. A longer name keeps its extension (when it has a
// short one) and loses whole characters from the end of the rest.
std::string fitted(const std::string& name) {
    constexpr std::size_t limit = 255;
    constexpr std::size_t extensionLimit = 32;
    if (name.size() <= limit) {
        return name;
    }
    // The dot counts towards the 32 bytes, and a leading dot starts no extension. Only the last
    // one matters: "x.tar.gz" keeps ".gz".
    auto dot = name.rfind('.');
    std::string extension =
        dot != std::string::npos && dot > 0 && name.size() - dot <= extensionLimit ? name.substr(dot) : "";
    std::string stem = name.substr(0, name.size() - extension.size());
    // A character takes at least one byte, so more than 255 can never fit. Counting down makes the
    // first fit the longest: 100 three-byte characters plus ".pdf" are 304 bytes, and 83
    // characters plus the extension, 253 bytes, are kept.
    for (std::size_t count = std::min<std::size_t>(text::characterCount(stem), limit); count > 0; --count) {
        std::string cut = text::trimmed(text::firstCharacters(stem, count));
        if (!cut.empty() && cut.size() + extension.size() <= limit) {
            return cut + extension;
        }
    }
    return Transfers::fallbackName;
}

// Whether anything, a dangling link included, is at `path`. Only a certain absence counts as free.
bool occupied(const std::filesystem::path& path) {
    struct stat info {};
    // lstat() looks at a link itself, not its target. Errors other than ENOENT, such as a denied
    // permission, count as occupied.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

} // namespace

std::string_view Transfers::Item::text(State state) {
    for (const auto& [value, text] : stateTexts) {
        if (value == state) {
            return text;
        }
    }
    return {};
}

std::optional<Transfers::Item::State> Transfers::Item::state(std::string_view text) {
    for (const auto& [value, name] : stateTexts) {
        if (name == text) {
            return value;
        }
    }
    return std::nullopt;
}

// The owner is held weakly, so a record in the list does not keep a closed window's session alive.
Transfers::Item::Item(std::shared_ptr<Download> download, const std::shared_ptr<Workspace>& owner, Site site)
    : site_(std::move(site)), owner_(owner), download_(std::move(download)) {
    g_autofree char* uuid = g_uuid_string_random();
    id_ = uuid;
}

Transfers& Transfers::shared() {
    // Starts without services: until setServices() supplies `choose`, decideDestination() fails
    // the downloads it is asked about.
    static Transfers transfers;
    return transfers;
}

Transfers::Transfers(Services services) : services_(std::move(services)) {}

// alive_ is declared last and so released first; from then on the late callbacks cannot lock it
// and leave this object alone.
Transfers::~Transfers() {
    *alive_ = false;
}

std::shared_ptr<Transfers::Item> Transfers::add(std::shared_ptr<Download> download,
                                                const std::shared_ptr<Workspace>& owner) {
    // The constructor is private, which rules out make_shared. `owner` must not be null, as its
    // site is read here.
    auto item = std::shared_ptr<Item>(new Item(std::move(download), owner, owner->site()));
    Items items = *items_;
    items.insert(items.begin(), item);
    // The bound holds ended records only: a burst of downloads that all ended later is trimmed at the
    // next one, not one record at a time.
    while (items.size() > limit) {
        // Newest come first, so the search from the back finds the oldest ended record. With 51
        // records all running there is none, and the list stays over the bound.
        auto oldest = std::find_if(items.rbegin(), items.rend(), [](const auto& i) { return !i->running(); });
        if (oldest == items.rend()) {
            break;
        }
        // A reverse iterator's base() lies one element further on, hence the step before
        // converting.
        items.erase(std::next(oldest).base());
    }
    items_.set(std::move(items));
    countRunning();
    return item;
}

std::shared_ptr<Transfers::Item> Transfers::find(const Download& download) const {
    for (const auto& item : *items_) {
        // Ended records hold null and so can never match, even if a new download gets an old one's
        // address.
        if (item->download_.get() == &download) {
            return item;
        }
    }
    return nullptr;
}

void Transfers::decideDestination(const Download& download, const std::optional<Url>& response,
                                  std::string_view suggestedName, Answer answer) {
    auto item = find(download);
    if (!item) {
        answer(std::nullopt);
        return;
    }
    auto owner = item->owner_.lock();
    // The answer must come from an address the site permits, and there must be an open window to
    // ask in.
    if (!response || !item->site_.permitsDownload(*response) || !owner || owner->closed() ||
        !owner->window() || !services_.choose) {
        finish(*item, State::failed);
        answer(std::nullopt);
        return;
    }
    item->name_ = cleanName(suggestedName);
    changed(*item);
    auto chosen = [this, alive = std::weak_ptr<bool>(alive_), weak = std::weak_ptr<Item>(item),
                   answer = std::move(answer)](std::optional<std::filesystem::path> path) {
        auto item = weak.lock();
        // The question can stay open while the record is cancelled or this object goes away; the
        // chosen path is then dropped.
        if (!alive.lock() || !item || !item->running()) {
            answer(std::nullopt);
            return;
        }
        if (!path || !path->is_absolute() || !path->has_filename()) {
            // The record ends before the answer goes out: WebKitDownloads reacts to an empty
            // answer by calling failed(), which would otherwise turn this cancellation into a
            // failure.
            finish(*item, State::cancelled);
            answer(std::nullopt);
            return;
        }
        if (occupied(*path)) {
            // An existing file is never replaced, even when the user agreed to replace it.
            refuseTaken(*item);
            answer(std::nullopt);
            return;
        }
        item->name_ = path->filename().string();
        item->destination_ = *path;
        item->state_ = State::saving;
        changed(*item);
        watchStall(item);
        // Answered last, because the receiver may end the record at once; the state and the stall
        // timer must already be in place for finish() to settle.
        answer(*path);
    };
    services_.choose(*owner, item->name_, std::move(chosen));
}

void Transfers::received(const Download& download) {
    // Before a path is chosen there is no timer to renew, so the user may take any time over the
    // question.
    if (auto item = find(download); item && item->state_ == State::saving) {
        watchStall(item);
    }
}

void Transfers::finished(const Download& download) {
    if (auto item = find(download)) {
        finish(*item, State::saved);
    }
}

void Transfers::failed(const Download& download) {
    // WebKitDownloads can report one failure twice, from "failed" and again from "finished"; the
    // second finds no record.
    if (auto item = find(download)) {
        finish(*item, State::failed);
    }
}

void Transfers::nameTaken(const Download& download) {
    if (auto item = find(download)) {
        refuseTaken(*item);
    }
}

void Transfers::refuseTaken(Item& item) {
    // Without this check, a late report would show the notice for a record that has already ended.
    if (!item.running()) {
        return;
    }
    finish(item, State::failed);
    // Replaces the failure notice that finish() just showed.
    if (auto owner = item.owner_.lock()) {
        owner->notify(existsNotice);
    }
}

void Transfers::watchStall(const std::shared_ptr<Item>& item) {
    // Without a scheduler nothing watches for stalls, and a silent download runs on.
    if (!services_.scheduler) {
        return;
    }
    item->stall_ = services_.scheduler->after(
        stallTimeout, [this, alive = std::weak_ptr<bool>(alive_), weak = std::weak_ptr<Item>(item)] {
            auto item = weak.lock();
            if (!alive.lock() || !item || !item->running()) {
                return;
            }
            // finish() gives up the record's reference and drops the very task that is running, so
            // only local variables are used after it.
            auto download = item->download_;
            finish(*item, State::failed);
            download->cancel();
        });
}

void Transfers::cancel(const std::shared_ptr<Item>& item) {
    if (!item || !item->running()) {
        return;
    }
    auto download = item->download_;
    // Ended first, so whatever cancel() makes the engine report cannot change the state.
    finish(*item, State::cancelled);
    download->cancel();
}

void Transfers::clear() {
    Items kept;
    for (const auto& item : *items_) {
        if (item->running()) {
            kept.push_back(item);
        }
    }
    // Running records all stay, so runningCount_ needs no update.
    items_.set(std::move(kept));
}

void Transfers::cancelAll() {
    // Works on a copy, since observers told by cancel() may change the list during the loop.
    for (const auto& item : Items(*items_)) {
        cancel(item);
    }
}

void Transfers::cancelAllAndClear() {
    cancelAll();
    items_.set({});
}

// The caller must hold the record for the whole call, because an observer told here may remove it
// from the list.
void Transfers::finish(Item& item, State state) {
    if (!item.running()) {
        return;
    }
    item.state_ = state;
    // The download object may be the caller's; it stays alive until the caller lets it go.
    auto download = std::move(item.download_);
    item.stall_.reset();
    changed(item);
    countRunning();
    auto owner = item.owner_.lock();
    // The user's own cancellation needs no notice, and without an owner there is nowhere to show
    // one.
    if (!owner || state == State::cancelled) {
        return;
    }
    std::string notice = state == State::saved ? "已保存 " + item.name_ : std::string(failedNotice);
    owner->notify(notice);
    if (services_.ended) {
        services_.ended(*owner, notice);
    }
}

void Transfers::changed(Item& item) {
    item.changes_.notify();
}

void Transfers::countRunning() {
    // Counted afresh from items_, so call this after the list is set or a download is let go.
    std::size_t running = 0;
    for (const auto& item : *items_) {
        running += item->running() ? 1 : 0;
    }
    if (running != *runningCount_) {
        runningCount_.set(running);
    }
}

// For example, "a/b:c.txt" gives "b:c.txt" and then "b_c.txt".
std::string Transfers::cleanName(std::string_view suggested) {
    icu::UnicodeString name = icu::UnicodeString::fromUTF8(lastComponent(suggested));
    icu::UnicodeString cleaned;
    for (int32_t i = 0; i < name.length();) {
        UChar32 c = name.char32At(i);
        cleaned.append(separates(c) ? UChar32('_') : c);
        // Steps over both halves of a surrogate pair: an emoji outside the basic plane advances by
        // two units.
        i += U16_LENGTH(c);
    }
    std::string utf8;
    cleaned.toUTF8String(utf8);
    std::string trimmed = text::trimmed(utf8);
    // Checked after trimming, so that leading space cannot hide the dot. Names like "..", too, get
    // the fallback.
    if (trimmed.empty() || trimmed.starts_with('.')) {
        return fallbackName;
    }
    return fitted(trimmed);
}

} // namespace ostrel
