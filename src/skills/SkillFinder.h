// The state behind one window's skill finder: from a typed request to catalogue results, from a chosen
// resource to its guide and verified package, and from there to an installed Skill or a method handed to
// the chat. Everything here lives on the model's thread; network and file work runs on worker threads and
// comes back through that thread's MainThread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "catalog/CatalogResource.h"
#include "catalog/InstallGuide.h"
#include "catalog/Reference.h"
#include "skills/ContentScan.h"
#include "skills/InstallRecord.h"
#include "skills/InstalledSkill.h"
#include "skills/MethodTarget.h"
#include "skills/SkillPackage.h"
#include "skills/SkillUpdater.h"

namespace ostrel {

class SkillFinder {
public:
    // The calls out, replaceable so that a model can run against local servers. Every one blocks, may be
    // called from any thread and ends with Failure::cancelled() once its token asks it to stop.
    struct Calls {
        std::function<Result<std::vector<CatalogResource>>(const std::string& text, const std::string& type,
                                                           bool priority, std::stop_token)>
            search;
        std::function<Result<InstallGuide>(const std::string& id, const std::optional<std::string>& version,
                                           std::stop_token)>
            publicGuide;
        std::function<Result<SkillCatalog::Reference>(const std::string& id, const std::string& kind,
                                                      const std::optional<std::string>& version,
                                                      std::stop_token)>
            reference;
        std::function<Result<SkillPackage>(const std::string& repository, const std::string& path,
                                           const std::string& ref, const std::string& expectedName,
                                           std::stop_token, const SkillPackage::Options&)>
            fetch;
        std::function<Result<std::filesystem::path>(const SkillPackage& package,
                                                    const std::filesystem::path& folder, std::stop_token)>
            install;
        // Keeps the record of a finished install; may be empty (then nothing is recorded).
        std::function<Result<std::string>(const InstallRecord&)> remember;
        // Replaces the installed Skill of a record with a package, recorded anew; may be empty (then
        // `update` reports the failure of `install`'s folder checks).
        std::function<Result<SkillUpdater::Outcome>(const InstallRecord& installed,
                                                    const SkillPackage& package, const InstallRecord& fresh,
                                                    std::stop_token)>
            update;
        // The records of one resource whose folders still exist, newest first; may be empty.
        std::function<std::vector<InstallRecord>(const std::string& resourceId)> installed;
        // The clock that dates a guide's reading; may be empty (then every install reads the guide anew).
        std::function<std::chrono::steady_clock::time_point()> now;

        // The catalogue of the process's settings, GitHub and the installer.
        static Calls real();
    };

    // What a folder chooser needs to ask for the install folder, and the state it was asked in.
    struct FolderRequest {
        std::string title;
        std::string prompt;
        std::string message;
        std::optional<std::filesystem::path> start; // the recommended folder, when one applies
        std::string commit;
        std::string name;
        std::string host;
    };

    static constexpr const char* searching = "正在搜索奥屿资源库";
    static constexpr const char* preparing = "正在核对来源与版本";
    static constexpr const char* downloading = "正在读取指定版本的文件";
    static constexpr const char* installing = "正在复核并安装";
    static constexpr const char* updating = "正在复核并更新";
    static constexpr const char* handingOff = "正在核对公开方法";
    // A guide read this recently is the catalogue's word at the moment of writing: an install or update
    // that follows its preparation this closely does not read it a second time.
    static constexpr std::chrono::seconds guideFreshFor{10};

    static constexpr const char* hiddenRefused =
        "安装包中有看不见的文字（隐藏字符、双向控制字符或词内零宽字符），已停止安装，未写入任何文件。";

    // `mainThread` is the thread that calls this model; it must outlive the model.
    SkillFinder(MainThread& mainThread, Calls calls = Calls::real());
    SkillFinder(const SkillFinder&) = delete;
    SkillFinder& operator=(const SkillFinder&) = delete;
    // Cancels the running task and waits for its worker, which then applies nothing.
    ~SkillFinder();

    // Published state.
    const Published<std::string>& query() const { return query_; }
    const Published<std::string>& type() const { return type_; }
    const Published<std::vector<CatalogResource>>& matches() const { return matches_; }
    const Published<std::string>& submitted() const { return submitted_; }
    const Published<std::optional<std::string>>& selected() const { return selected_; }
    const Published<std::optional<InstallGuide>>& guide() const { return guide_; }
    const Published<std::optional<SkillPackage>>& package() const { return package_; }
    // The content scan of `package`, set just before it (so an observer of the package finds it) and
    // cleared with it. The detail pane shows `scan()->summary()` under the security note and the full
    // `findings` on request; nothing when `clean()`.
    const Published<std::optional<ContentScan>>& scan() const { return scan_; }
    const Published<std::string>& progress() const { return progress_; }
    const Published<std::optional<std::string>>& error() const { return error_; }
    // The entries the last refusal of a package rule named (its sentence names the first), and whether
    // they are all hidden files that the user may choose to leave out: then the detail pane offers
    // "跳过隐藏文件后安装", which prepares the resource again with `skipHidden`.
    const Published<std::vector<std::string>>& errorPaths() const { return errorPaths_; }
    const Published<bool>& hiddenSkippable() const { return hiddenSkippable_; }
    const Published<std::optional<std::filesystem::path>>& saved() const { return saved_; }
    // Where the selected resource is installed already, newest first, from the install records: the
    // detail pane shows `installedText(home)` of each (folder and the commit's first ten characters)
    // with a reveal button for its `folder`. Read when the detail opens; an install from this detail
    // adds its record at the front.
    const Published<std::vector<InstallRecord>>& installations() const { return installations_; }
    // Set after a successful install whose record could not be written: shown after the success
    // message, as a warning (the Skill stays installed).
    const Published<std::optional<std::string>>& recordWarning() const { return recordWarning_; }
    // Set when `update` found the installed folder different from its record: what differs (nothing was
    // written; `error` holds the sentence).
    const Published<std::optional<InstalledSkill::Verification>>& refusal() const { return refusal_; }
    const Published<std::optional<std::string>>& handoffError() const { return handoffError_; }
    const Published<std::string>& host() const { return host_; }

    // The bindings of the search field, the kind switch and the host picker.
    void setQuery(std::string text) { query_.set(std::move(text)); }
    void setType(std::string type) { type_.set(std::move(type)); }
    void setHost(std::string host) { host_.set(std::move(host)); }
    // Whether `save` refuses a package whose scan found hidden text (the scan is otherwise advice only).
    void setRefuseHidden(bool refuse) { refuseHidden_ = refuse; }
    // A query that came in as a product-feedback priority topic (`start` sets it too).
    void setPriorityTopic(std::optional<std::string> topic) { priorityTopic_ = std::move(topic); }

    const std::optional<std::string>& version() const { return version_; }
    const std::optional<std::string>& priorityTopic() const { return priorityTopic_; }
    bool prioritizing() const;
    // The current host's skills folder, relative to the home folder.
    std::string recommended() const;
    bool unsupported() const;

    // The kind a request asks for: "prompt" when it speaks of prompts, else "skill".
    static std::string typeOf(const std::string& text);

    // Opens the panel's flow from outside: resets, takes the text as the query and either prepares `id`
    // or searches the text.
    void start(const std::string& text, const std::optional<std::string>& id = std::nullopt,
               const std::optional<std::string>& version = std::nullopt, bool priority = false);
    void search();
    // With `skipHidden`, hidden regular files of the Skill are left out (the package lists them in
    // `skipped`, and so does the install record) instead of refusing the Skill.
    void prepare(const std::string& id, const std::optional<std::string>& version, bool skipHidden = false);
    // "跳过隐藏文件后安装": prepares the selected resource again without its hidden files.
    void prepareSkippingHidden();
    void resetDetail();
    void cancel();
    // Brings a resource into the chat draft of `target`; reports only into handoffError.
    void useMethod(const std::string& id, const std::string& kind, const std::optional<std::string>& version,
                   std::weak_ptr<MethodTarget> target);

    // The folder chooser's question, or none when a chooser must not open now.
    std::optional<FolderRequest> folderRequest() const;
    // The chooser's answer: installs into the folder the user picked, unless the package or the host
    // changed while the chooser was open.
    void folderChosen(const FolderRequest& request, const std::filesystem::path& picked);
    // Re-checks the source and installs into `folder`.
    void save(const std::filesystem::path& folder);

    // Re-checks the source as `save` does and moves the Skill that `installed` records to the prepared
    // package, in place; `saved` is its folder once done.
    void update(const InstallRecord& installed);

private:
    class Task;
    using Token = std::stop_token;

    // Runs `apply` on the model's thread unless the model is gone or the task was cancelled meanwhile.
    using Post = std::function<void(std::function<void(SkillFinder&)>)>;

    // Starts `work` on a worker thread as the pending task; the previous task is cancelled.
    void begin(std::function<void(Token, const Post&)> work);
    void report(const Failure& failure, Token token);

    MainThread& mainThread_; // unowned: outlives this and, through the destructor's join, every worker
    Calls calls_;

    Published<std::string> query_;
    Published<std::string> type_{"skill"};
    Published<std::vector<CatalogResource>> matches_;
    Published<std::string> submitted_;
    Published<std::optional<std::string>> selected_;
    Published<std::optional<InstallGuide>> guide_;
    Published<std::optional<SkillPackage>> package_;
    Published<std::optional<ContentScan>> scan_;
    Published<std::string> progress_;
    Published<std::optional<std::string>> error_;
    Published<std::vector<std::string>> errorPaths_;
    Published<bool> hiddenSkippable_{false};
    Published<std::optional<std::filesystem::path>> saved_;
    Published<std::vector<InstallRecord>> installations_;
    Published<std::optional<std::string>> recordWarning_;
    Published<std::optional<InstalledSkill::Verification>> refusal_;
    Published<std::optional<std::string>> handoffError_;
    Published<std::string> host_{"codex"};

    std::optional<std::string> version_;
    // When `guide_` was read, if the calls have a clock.
    std::optional<std::chrono::steady_clock::time_point> guideRead_;
    bool refuseHidden_ = false;
    std::optional<std::string> priorityTopic_;
    std::shared_ptr<Task> pending_;
    // Cancelled tasks whose workers may still be finishing; joined before the model goes.
    std::vector<std::shared_ptr<Task>> retired_;
    // Continuations hold this weakly, so that one arriving after the model is gone does nothing.
    std::shared_ptr<SkillFinder*> self_;
};

} // namespace ostrel
