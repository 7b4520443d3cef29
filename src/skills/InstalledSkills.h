// The installed list of the skills panel: every install record, newest first, with the state of its
// folder from a background verify, whether the catalogue now names another commit (each guide read at
// most once an hour), and the row operations (update, rollback, remove, forget). Lives on the model's
// thread; file and network work runs on workers and comes back through MainThread.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "base/Failure.h"
#include "base/MainThread.h"
#include "base/Published.h"
#include "catalog/InstallGuide.h"
#include "skills/InstallLedger.h"
#include "skills/InstalledSkill.h"
#include "skills/SkillFinder.h"
#include "skills/SkillUpdater.h"

namespace ostrel {

class InstalledSkills {
public:
    enum class State {
        checking,   // not verified yet
        intact,     // "完好"
        changed,    // "已改动"
        gone,       // "目录已不存在"
        unreadable, // the folder could not be looked at
    };

    struct Row {
        std::string file = {}; // the record's file in the ledger
        InstallRecord record = {};
        State state = State::checking;
        InstalledSkill::Verification verification = {};
        bool outdated = false;        // "有新版本"
        std::string guideCommit = {}; // what the catalogue names now, once known
        bool previousKept = false;    // a rollback is possible
        std::string busy = {};        // what runs on this row now; empty when idle
        std::optional<std::string> error = {};

        friend bool operator==(const Row&, const Row&) = default;

        // The state as the row shows it.
        std::string stateText() const;
        bool canReveal() const { return state != State::gone; }
        bool canShowChanges() const { return state == State::changed; }
        bool canUpdate() const { return busy.empty() && state == State::intact && outdated; }
        bool canRollback() const { return busy.empty() && state == State::intact && previousKept; }
        bool canRemove() const { return busy.empty() && state == State::intact; }
        bool canForget() const { return busy.empty() && state == State::gone; }
    };

    // The update waiting for the user's yes: the new version's scan and the guide's warnings.
    struct Offer {
        std::filesystem::path folder;
        std::string name;
        std::string commit; // the new commit
        std::vector<std::string> warnings;
        std::vector<std::string> scan; // one line per kind of finding; empty when clean
        friend bool operator==(const Offer&, const Offer&) = default;
    };

    struct Calls {
        // The records after whatever an interrupted update left was settled.
        std::function<InstallLedger::Listing()> list;
        std::function<Result<InstalledSkill::Verification>(const InstallRecord&)> verify;
        std::function<bool(const std::filesystem::path& folder)> previousKept;
        std::function<Result<InstallGuide>(const std::string& resourceId, std::stop_token)> guide;
        std::function<Result<SkillUpdater::Outcome>(const InstallRecord&, std::stop_token)> rollback;
        std::function<Result<InstalledSkill::Verification>(const InstallRecord&)> remove;
        std::function<Result<void>(const std::string& file)> forget;
        std::function<std::chrono::steady_clock::time_point()> now;
        // The finder that reads and installs a new version.
        SkillFinder::Calls finder;

        static Calls real();
    };

    static constexpr auto guideInterval = std::chrono::hours(1);
    static constexpr const char* rollingBack = "正在恢复上一版本";
    static constexpr const char* removing = "正在移除";

    InstalledSkills(MainThread& mainThread, Calls calls = Calls::real());
    InstalledSkills(const InstalledSkills&) = delete;
    InstalledSkills& operator=(const InstalledSkills&) = delete;
    ~InstalledSkills();

    const Published<std::vector<Row>>& rows() const { return rows_; }
    const Published<std::optional<Offer>>& offer() const { return offer_; }
    const Published<bool>& loading() const { return loading_; }

    // Reads the records again, keeping what is known of each row, then verifies every folder and asks
    // the catalogue about the guides not read within the hour.
    void refresh();
    // Stops the background checks (the panel went away).
    void cancel();

    // Reads and checks the new version of `folder`; `offer` is set once it is ready.
    void offerUpdate(const std::filesystem::path& folder);
    // The user's answer to `offer`.
    void acceptOffer();
    void declineOffer();
    void rollback(const std::filesystem::path& folder);
    void remove(const std::filesystem::path& folder);
    void forget(const std::filesystem::path& folder);

private:
    struct Worker;
    using Apply = std::function<void(InstalledSkills&)>;

    void run(std::function<void(std::stop_token, const std::function<void(Apply)>&)> work);
    const Row* find(const std::filesystem::path& folder) const;
    void change(const std::filesystem::path& folder, const std::function<void(Row&)>& edit);
    void check(std::vector<InstallRecord> records);
    void finishUpdate();

    MainThread& mainThread_; // unowned: outlives this
    Calls calls_;
    Published<std::vector<Row>> rows_;
    Published<std::optional<Offer>> offer_;
    Published<bool> loading_{false};
    // When each resource's guide was last read, and the commit it named.
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, std::string>> guides_;
    std::unique_ptr<SkillFinder> finder_;
    std::optional<InstallRecord> updating_;
    std::vector<Subscription> finderWatch_;
    std::stop_source checks_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::shared_ptr<InstalledSkills*> self_;
};

} // namespace ostrel
