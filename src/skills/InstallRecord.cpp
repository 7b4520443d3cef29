/*
 * Turns a finished install into a record, the record into JSON text, and that text back into a
 * record. `of` sizes and hashes each file of the package, `encoded` writes the result, and
 * `decode` gives a record back only after checking its types, paths, hashes and order, because
 * removal later deletes by those very paths. The lookup helpers throw when a key is absent or
 * mistyped, and `decode` turns that, like its other refusals, into one and the same failure.
 * `sha256` serves both sides: it fills the record here and is called again when a folder is
 * compared with it.
 */
#include "skills/InstallRecord.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <memory>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "catalog/InstallGuide.h"
#include "skills/SkillPackage.h"

namespace ostrel {
namespace {

using Json = nlohmann::ordered_json;

constexpr int formatVersion = 1;

// Thrown by `member` and `text` and caught in `decode`, so it does not reach callers.
struct Undecodable {};

// Uppercase digits are refused because hashes are later compared as plain strings with the
// lowercase output of `sha256`.
bool isLowerHex(std::string_view text, std::size_t length) {
    return text.size() == length &&
           std::ranges::all_of(text, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The reference points into `object` and is valid only while that lives.
const Json& member(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end())
        throw Undecodable{};
    return *found;
}

std::string text(const Json& object, const char* key) {
    const auto& value = member(object, key);
    if (!value.is_string())
        throw Undecodable{};
    return value.get<std::string>();
}

// An absolute folder written the way the installer returns it: no empty, "." or ".." components.
bool plainAbsolute(const std::filesystem::path& folder) {
    const std::string& native = folder.native();
    // The length test refuses "" and "/". A NUL can arrive through a JSON escape and would cut the
    // path short wherever it is passed on as a C string.
    if (native.size() < 2 || native.front() != '/' || native.back() == '/' ||
        native.find('\0') != std::string::npos)
        return false;
    for (const auto& part : folder.relative_path())
        if (part.empty() || part == "." || part == "..")
            return false;
    // Iterating a path merges repeated slashes, so "/a//b" gives "a" and "b" above; only the raw
    // text shows the doubled one.
    return native.find("//") == std::string::npos;
}

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

InstallRecord InstallRecord::of(const SkillPackage& package, const InstallGuide& guide,
                                const std::string& host, const std::filesystem::path& folder) {
    InstallRecord record{
        .resourceId = guide.id,
        .versionId = guide.versionId,
        .displayName = guide.displayName,
        .name = package.name,
        .repository = package.repository,
        .commit = package.commit,
        .path = package.path,
        .host = host,
        .folder = folder,
        .installedAt = now(),
        .files = {},
        .skipped = package.skipped,
    };
    // `decode` depends on this order: it refuses a list that is unsorted or repeats a path.
    for (const auto& [path, content] : package.files) // a map: already sorted by path
        record.files.push_back({path, content.size(), SkillPackage::blobId(content), sha256(content),
                                package.executables.contains(path) ? 0700u : 0600u});
    return record;
}

std::string InstallRecord::encoded() const {
    Json list = Json::array();
    for (const auto& file : files)
        list.push_back({{"path", file.path},
                        {"size", file.size},
                        {"blob", file.blob},
                        {"sha256", file.sha256},
                        {"mode", file.mode == 0700 ? "0700" : "0600"}});
    const Json object = {
        {"format", formatVersion},
        {"resourceId", resourceId},
        {"versionId", versionId},
        {"displayName", displayName},
        {"name", name},
        {"repository", repository},
        {"commit", commit},
        {"path", path},
        {"host", host},
        {"folder", folder.string()},
        {"installedAt", installedAt},
        {"files", list},
        {"skipped", skipped},
    };
    // With `replace`, bytes that are not valid UTF-8 become U+FFFD; the default handler would
    // throw here instead.
    return object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

Result<InstallRecord> InstallRecord::decode(std::string_view json) {
    // With exceptions turned off, bad syntax yields a discarded value, which is tested below.
    const auto object = Json::parse(json, nullptr, false);
    const Failure damaged = Failure::message("安装记录已损坏。");
    if (object.is_discarded() || !object.is_object())
        return fail(damaged);
    try {
        const auto& format = member(object, "format");
        // Checked before any other key, so a record of another format is not interpreted by these
        // rules. A value of 1.0 is refused too, being no integer.
        if (!format.is_number_integer() || format.get<int>() != formatVersion)
            return fail(damaged);
        InstallRecord record{
            .resourceId = text(object, "resourceId"),
            .versionId = text(object, "versionId"),
            .displayName = text(object, "displayName"),
            .name = text(object, "name"),
            .repository = text(object, "repository"),
            .commit = text(object, "commit"),
            .path = text(object, "path"),
            .host = text(object, "host"),
            .folder = text(object, "folder"),
            .installedAt = text(object, "installedAt"),
            .files = {},
        };
        const auto& list = member(object, "files");
        if (!list.is_array())
            return fail(damaged);
        for (const auto& item : list) {
            // The unsigned test also keeps out negative numbers: -1 would otherwise convert to an
            // enormous size.
            if (!item.is_object() || !member(item, "size").is_number_unsigned())
                return fail(damaged);
            // `mode` is not given here and so starts as 0600, which stands when the key is absent.
            File file{text(item, "path"), member(item, "size").get<std::uint64_t>(), text(item, "blob"),
                      text(item, "sha256")};
            if (item.contains("mode")) {
                const auto mode = text(item, "mode");
                // The mode is compared as text: "0755" fails here, and a bare number already fails
                // in `text`.
                if (mode != "0600" && mode != "0700")
                    return fail(damaged);
                file.mode = mode == "0700" ? 0700 : 0600;
            }
            if (!SkillPackage::safe(file.path) || !isLowerHex(file.blob, 40) || !isLowerHex(file.sha256, 64))
                return fail(damaged);
            record.files.push_back(std::move(file));
        }
        if (object.contains("skipped")) { // records before hidden files could be left out have none
            const auto& left = member(object, "skipped");
            if (!left.is_array())
                return fail(damaged);
            for (const auto& item : left) {
                if (!item.is_string() || !SkillPackage::hidden(item.get<std::string>()))
                    return fail(damaged);
                record.skipped.push_back(item.get<std::string>());
            }
        }
        // `is_sorted` lets equal neighbours pass, so "a", "a" counts as sorted; `adjacent_find`
        // catches that duplicate.
        const bool sorted = std::ranges::is_sorted(record.files, {}, &File::path) &&
                            std::ranges::adjacent_find(record.files, {}, &File::path) == record.files.end();
        // The folder's last component must equal the name: "/x/skills/pdf" belongs only to a
        // record named "pdf".
        if (!sorted || !plainAbsolute(record.folder) || record.folder.filename() != record.name ||
            !SkillPackage::safe(record.name) || !isLowerHex(record.commit, 40))
            return fail(damaged);
        return record;
    } catch (const Undecodable&) {
        return fail(damaged);
    } catch (const nlohmann::json::exception&) {
        return fail(damaged);
    }
}

std::string InstallRecord::installedText(const std::optional<std::filesystem::path>& home) const {
    std::string where = folder.string();
    if (home) {
        // The closing slash keeps a sibling from matching: home "/home/ab" must not shorten
        // "/home/abc/x".
        const std::string prefix = home->string() + "/";
        if (where.starts_with(prefix))
            where = "~/" + where.substr(prefix.size());
    }
    return "已安装到 " + where + "（提交 " + shortCommit() + "）";
}

std::string InstallRecord::sha256(std::string_view content) {
    // The smart pointer frees the context on each return path, the failing one included.
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), content.data(), content.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1)
        return {}; // matches no recorded hash, so such a file never counts as unchanged
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: byte 0xA7 gives index 10, then 7, and so "a7".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::string InstallRecord::now() {
    timespec clock{};
    clock_gettime(CLOCK_REALTIME, &clock);
    std::tm utc{};
    gmtime_r(&clock.tv_sec, &utc);
    char text[40];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    // `strftime` has written 19 characters, and this adds five: 250,000,000 ns becomes ".250Z",
    // 7,000,000 ns ".007Z". The zero padding keeps the width fixed, so these texts sort in time
    // order.
    std::snprintf(text + length, sizeof text - length, ".%03ldZ", clock.tv_nsec / 1'000'000);
    return text;
}

} // namespace ostrel
