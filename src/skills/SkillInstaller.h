// Writes a verified Skill into a local skills folder: never over an existing Skill, never through a
// symbolic link, and never visible under its final name before every file is complete.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "base/Failure.h"
#include "base/Fd.h"
#include "skills/SkillPackage.h"

namespace ostrel {

class SkillInstaller {
public:
    // The sentences of the failures this type reports.
    static constexpr const char* notLocal = "请选择本机安装目录。";
    static constexpr const char* notDirectory = "安装路径中不能有符号链接或普通文件。";
    static constexpr const char* noAccess = "请检查所选目录的访问权限。";
    static constexpr const char* linkedFolder = "安装位置不能是符号链接。";
    static constexpr const char* exists = "同名 Skill 已存在，为保护原文件未覆盖。";
    static constexpr const char* renameFailed = "无法写入所选目录，请检查读写权限。";
    static constexpr const char* writeFailed = "安装失败，请检查目录权限和可用空间。";

    // Moments a caller may act at, to see what each of them leaves behind.
    struct Hooks {
        // After each file is written (not yet flushed), with the number written so far.
        std::function<void(std::size_t written)> afterWrite;
        // Once every file is written and flushed, before the last cancellation check and the final rename:
        // the one moment that decides between both outcomes.
        std::function<void()> beforeRename;
    };

    // A package written completely and flushed into a hidden folder beside the name it is meant for. The
    // folder is removed again with this object unless it was renamed away (`moved`).
    class Staged {
    public:
        Staged(Fd folder, std::filesystem::path path, std::string name);
        Staged(Staged&& other) noexcept;
        Staged& operator=(Staged&&) = delete;
        ~Staged();

        // The skills folder that holds the staging folder, opened without following links.
        int folder() const { return folder_.get(); }
        // The skills folder's absolute path.
        const std::filesystem::path& path() const { return path_; }
        // The staging folder's name inside it (".vemo-" and a UUID).
        const std::string& name() const { return name_; }
        // The UUID of the name, which tells apart stagings of one folder.
        std::string tag() const { return name_.substr(6); }
        // After a rename: the staging name no longer holds what was written, or holds what must stay.
        void moved() { name_.clear(); }

    private:
        Fd folder_;
        std::filesystem::path path_;
        std::string name_;
    };

    SkillInstaller() = default;
    explicit SkillInstaller(std::function<void()> beforeRename) : hooks_{{}, std::move(beforeRename)} {}
    explicit SkillInstaller(Hooks hooks) : hooks_(std::move(hooks)) {}

    // Writes `package` as `folder`/name and returns that folder. `folder` is an absolute local path,
    // created with its missing parents when needed. Blocks; call it off the main thread. Ends with
    // Failure::cancelled() when `token` asks to stop before the Skill appears.
    [[nodiscard]] Result<std::filesystem::path>
    install(const SkillPackage& package, const std::filesystem::path& folder, std::stop_token token) const;

    // Writes `package` completely into a new staging folder inside `folder` (checked and created as for an
    // install) and flushes it; the Skill's name is not touched. `tag`, when given, is the staging
    // folder's UUID.
    [[nodiscard]] Result<Staged> stage(const SkillPackage& package, const std::filesystem::path& folder,
                                       std::stop_token token, const std::string& tag = {}) const;

    // Removes `name` inside `parent` and everything below it without following a link: a link found on
    // the way is removed itself, never what it points to. Errors are ignored; this only tidies up.
    static void removeTree(int parent, const std::string& name);
    // A new version 4 UUID in its upper-case text form, as staging folders are named.
    static std::optional<std::string> newUuid();

private:
    Hooks hooks_;
};

} // namespace ostrel
