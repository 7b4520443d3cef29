// The shared list of files saved from the site, and the rules that drive each download from the save
// question to its end. The web engine's adapter reports what happens to a download; the windows' views
// observe the list.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Observers.h"
#include "base/Published.h"
#include "base/Url.h"
#include "session/Scheduler.h"
#include "site/Site.h"

namespace ostrel {

class Workspace;

class Transfers {
public:
    // The engine's running download, as a record holds it.
    class Download {
    public:
        virtual ~Download() = default;
        // Stops the transfer; the engine may still report the end, which then changes nothing.
        virtual void cancel() = 0;
    };

    class Item {
    public:
        enum class State { choosing, saving, saved, cancelled, failed };
        // The text the list shows for a state.
        static std::string_view text(State state);
        // A state from its text; none for any other string.
        static std::optional<State> state(std::string_view text);

        const std::string& id() const { return id_; }
        const Site& site() const { return site_; }
        const std::weak_ptr<Workspace>& owner() const { return owner_; }
        // A record counts as running exactly while it holds its download.
        bool running() const { return download_ != nullptr; }
        const std::optional<std::filesystem::path>& destination() const { return destination_; }
        State state() const { return state_; }
        const std::string& name() const { return name_; }

        // Told after the record's fields changed.
        [[nodiscard]] Subscription observe(std::function<void()> changed) const {
            return changes_.subscribe(std::move(changed));
        }

    private:
        friend class Transfers;
        Item(std::shared_ptr<Download> download, const std::shared_ptr<Workspace>& owner, Site site);

        std::string id_;
        Site site_;
        std::weak_ptr<Workspace> owner_;
        std::shared_ptr<Download> download_;
        std::optional<std::filesystem::path> destination_;
        State state_ = State::choosing;
        std::string name_ = "文件";
        // Fails a download whose server stopped sending.
        std::unique_ptr<Scheduler::Task> stall_;
        Observers<> changes_;
    };

    using Items = std::vector<std::shared_ptr<Item>>;
    // A chosen file path, or none when the question was cancelled.
    using Answer = std::function<void(std::optional<std::filesystem::path>)>;

    struct Services {
        // Asks the owner's user where to save `name`; answers exactly once.
        std::function<void(Workspace& owner, const std::string& name, Answer answer)> choose;
        std::shared_ptr<Scheduler> scheduler;
        // A record ended as saved or failed with `text` as its notice (the desktop notification's hook).
        std::function<void(Workspace& owner, const std::string& text)> ended;
    };

    // Ended records kept; running ones are never dropped.
    static constexpr std::size_t limit = 50;
    // A download that receives nothing for this long has stalled: WebKitGTK itself never gives up.
    static constexpr std::chrono::milliseconds stallTimeout{60000};
    static constexpr const char* fallbackName = "维莫奥屿下载";
    static constexpr const char* failedNotice = "未能保存，请重试";
    static constexpr const char* existsNotice = "同名文件已存在，请选择新文件名";

    static Transfers& shared();

    explicit Transfers(Services services = {});
    ~Transfers();
    Transfers(const Transfers&) = delete;
    Transfers& operator=(const Transfers&) = delete;

    void setServices(Services services) { services_ = std::move(services); }

    // Every record, newest first.
    const Published<Items>& items() const { return items_; }
    // How many records are running (the toolbar's badge); assigned only when it changes.
    const Published<std::size_t>& runningCount() const { return runningCount_; }
    bool downloading() const { return *runningCount_ > 0; }

    // A download that a window's page started.
    std::shared_ptr<Item> add(std::shared_ptr<Download> download, const std::shared_ptr<Workspace>& owner);

    // The engine's callbacks. Each finds its record among the running ones by the download's identity;
    // without one it answers no destination and changes nothing. WebKitGTK has no redirect callback for
    // downloads, so the address the body finally came from is checked when the destination is decided.
    void decideDestination(const Download& download, const std::optional<Url>& response,
                           std::string_view suggestedName, Answer answer);
    void received(const Download& download);
    void finished(const Download& download);
    void failed(const Download& download);
    // The chosen name was taken after it was checked; the file is not saved over it.
    void nameTaken(const Download& download);

    // Ends a running record as cancelled, then stops its download.
    void cancel(const std::shared_ptr<Item>& item);
    // Removes every record that is no longer running.
    void clear();
    // Quitting: every running download is cancelled.
    void cancelAll();
    // The signed-out reset: every running download is cancelled and the list emptied.
    void cancelAllAndClear();

    // The suggested name made safe to show and to pre-fill: its last path component, with separators,
    // control and bidirectional formatting characters replaced by "_", trimmed; the fallback name when
    // that leaves nothing or a hidden file's name; cut to whole characters within 255 bytes, keeping a
    // short extension.
    static std::string cleanName(std::string_view suggested);

private:
    std::shared_ptr<Item> find(const Download& download) const;
    void finish(Item& item, Item::State state);
    void refuseTaken(Item& item);
    void changed(Item& item);
    void watchStall(const std::shared_ptr<Item>& item);
    void countRunning();

    Services services_;
    Published<Items> items_;
    Published<std::size_t> runningCount_{0};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace ostrel
