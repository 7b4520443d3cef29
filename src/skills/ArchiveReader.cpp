// A narrow tar reader for the repository archives of the GitHub archive host: a pax global header naming
// the commit, ustar entries below one top folder, and single-record pax headers for long paths. Everything
// else is refused with one message, so that no other tar reader can see different files in an archive that
// passed here.
#include "skills/ArchiveReader.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>

#include "base/Text.h"
#include "skills/Inflater.h"
#include "skills/SkillPackage.h"
#include "skills/Utf8.h"

namespace ostrel {
namespace {

constexpr std::size_t block = 512;
constexpr std::size_t maxInflated = 67'108'864;
constexpr std::size_t maxPaxHeader = 4096;

Failure corrupt() {
    return SkillPackageError("归档损坏、版本不符或格式不受支持，已停止安装。");
}
constexpr const char* unsafeRule = "Skill 包含隐藏文件、链接或不安全的路径。";
constexpr const char* overLimitRule = "Skill 超过文件数量或大小限制。";

bool zeros(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// The bytes of a header field up to its first zero byte; it must be UTF-8.
std::optional<std::string_view> field(std::string_view header, std::size_t offset, std::size_t length) {
    auto text = header.substr(offset, length);
    text = text.substr(0, text.find('\0'));
    if (!utf8::valid(text)) {
        return std::nullopt;
    }
    return text;
}

// An octal number field, spaces and tabs allowed around it.
std::optional<std::uint64_t> number(std::string_view header, std::size_t offset, std::size_t length) {
    auto text = field(header, offset, length);
    if (!text) {
        return std::nullopt;
    }
    auto digits = *text;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
        digits.remove_prefix(1);
    }
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) {
        digits.remove_suffix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        // Twelve octal digits at most fit the field, so the value cannot overflow.
        if (c < '0' || c > '7') {
            return std::nullopt;
        }
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

std::uint64_t checksum(std::string_view header) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < block; ++i) {
        sum += (i >= 148 && i < 156) ? 32u : static_cast<unsigned char>(header[i]);
    }
    return sum;
}

// Whether `name` begins with `prefix` ignoring ASCII case. The top folder is the repository's name as GitHub
// spells it, which may differ in case from the name the catalogue gives.
bool beginsIgnoringCase(std::string_view name, std::string_view prefix) {
    return name.size() >= prefix.size() &&
           text::equalsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix);
}

// Whether a name below the top folder names one place only: no empty, "." or ".." component (a folder may
// end in one "/"). A reader that unpacks the archive resolves such components, so "tools-c//skill/x" or
// "tools-c/docs/../skill/x" would land in the Skill folder there while this reader takes it for another.
bool plainPath(std::string_view path, bool folder) {
    if (path.empty()) {
        return true;
    }
    if (folder && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::size_t start = 0;
    for (;;) {
        const auto end = path.find('/', start);
        const auto piece = path.substr(start, end - start);
        if (piece.empty() || piece == "." || piece == "..") {
            return false;
        }
        if (end == std::string_view::npos) {
            return true;
        }
        start = end + 1;
    }
}

// Links and folders carry no data. Readers differ on whether the blocks after such a header are its content
// or the next header, so a size would let another reader see files that this one skipped.
bool withoutData(char type, std::uint64_t size) {
    return type == '0' || type == '\0' || size == 0;
}

// The tar walk, fed with the decompressed stream piece by piece. Each entry is judged once its content
// has arrived, exactly as if the whole stream lay in memory: a truncated content fails as a damaged
// archive before the entry's own checks, and those run before its padding is looked at. Only the content
// that a check reads or the package keeps is held: the global header, a pax header and a file of the
// Skill folder within the size limit. Every other entry's content is counted and dropped.
class Walk {
public:
    Walk(const SkillPackage& package, std::stop_token stop, bool skipHidden)
        : package_(package), stop_(std::move(stop)), skipHidden_(skipHidden) {
        const auto slash = package.repository.rfind('/');
        rootPrefix_ = package.repository.substr(slash == std::string::npos ? 0 : slash + 1) + "-" +
                      package.commit + "/";
        skillPrefix_ = package.path.empty() ? std::string() : package.path + "/";
    }

    // The first fault stays; what follows it is ignored.
    void take(std::string_view bytes) {
        while (!bytes.empty() && !failure_ && stage_ != Stage::done) {
            switch (stage_) {
            case Stage::header:
            case Stage::endMarker: {
                const auto count = std::min(bytes.size(), block - filled_);
                std::copy_n(bytes.data(), count, header_.data() + filled_);
                filled_ += count;
                bytes.remove_prefix(count);
                if (filled_ == block) {
                    filled_ = 0;
                    stage_ == Stage::header ? headerArrived() : endMarkerArrived();
                }
                break;
            }
            case Stage::content: {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left_));
                if (keep_) {
                    content_.append(bytes.data(), count);
                }
                left_ -= count;
                bytes.remove_prefix(count);
                if (left_ == 0) {
                    contentArrived();
                }
                break;
            }
            case Stage::padding: {
                const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(bytes.size(), left_));
                left_ -= count;
                bytes.remove_prefix(count);
                if (left_ == 0) {
                    stage_ = Stage::header;
                }
                break;
            }
            case Stage::done:
                break;
            }
        }
    }

    const std::set<std::string>& executables() const { return executables_; }
    std::vector<std::string> skipped() const { return {skipped_.begin(), skipped_.end()}; }

    // A stream that ends anywhere but after its end marker is damaged. A damaged archive outranks the
    // entries it refused, which are all named at the end of the walk.
    Result<std::map<std::string, std::string>> files() {
        if (failure_) {
            return fail(*failure_);
        }
        if (stage_ != Stage::done) {
            return fail(corrupt());
        }
        if (!refused_.empty()) {
            return fail(SkillPackageError(unsafeRule, refused_, hiddenOnly_));
        }
        return std::move(files_);
    }

private:
    enum class Stage { header, content, padding, endMarker, done };

    void refuse(Failure failure) {
        if (!failure_) {
            failure_ = std::move(failure);
        }
    }

    void headerArrived() {
        if (stop_.stop_requested()) {
            return refuse(Failure::cancelled());
        }
        const std::string_view header(header_.data(), block);
        if (zeros(header)) {
            // The end marker is two zero blocks; whatever follows them is padding.
            if (!globalSeen_ || pending_) {
                return refuse(corrupt());
            }
            stage_ = Stage::endMarker;
            return;
        }
        const auto size = number(header, 124, 12);
        const auto sum = number(header, 148, 8);
        if (!size || *size > maxInflated || !sum || *sum != checksum(header)) {
            return refuse(corrupt());
        }
        const auto name = field(header, 0, 100);
        const auto prefix = field(header, 345, 155);
        // Readers that find no ustar magic ignore the prefix field and would see another name.
        if (!name || !prefix ||
            (!prefix->empty() && header.substr(257, 6) != std::string_view("ustar\0", 6))) {
            return refuse(corrupt());
        }
        type_ = header[156];
        size_ = *size;
        executable_ = number(header, 100, 8).value_or(0) & 0111;
        name_ = *name;
        prefix_ = *prefix;
        if (!globalSeen_ || type_ == 'x') {
            keep_ = size_ <= maxPaxHeader;
        } else {
            const std::string full = fullName();
            keep_ = (type_ == '0' || type_ == '\0') && size_ <= SkillPackage::maxFileSize &&
                    relative(full).has_value();
        }
        content_.clear();
        if (keep_) {
            content_.reserve(static_cast<std::size_t>(size_));
        }
        left_ = size_;
        stage_ = Stage::content;
        if (left_ == 0) {
            contentArrived();
        }
    }

    void endMarkerArrived() {
        if (!zeros(std::string_view(header_.data(), block))) {
            return refuse(corrupt());
        }
        stage_ = Stage::done;
    }

    void contentArrived() {
        if (auto handled = entry(); !handled) {
            return refuse(handled.error());
        }
        left_ = (block - size_ % block) % block;
        stage_ = left_ == 0 ? Stage::header : Stage::padding;
    }

    std::string fullName() const {
        if (pending_) {
            return *pending_;
        }
        return prefix_.empty() ? name_ : prefix_ + "/" + name_;
    }

    // The path inside the Skill folder of an entry named `full`, when it is one of the Skill's own.
    std::optional<std::string_view> relative(std::string_view full) const {
        if (full.size() < rootPrefix_.size()) {
            return std::nullopt;
        }
        const auto remainder = full.substr(rootPrefix_.size());
        if (skillPrefix_.empty()
                ? remainder.empty()
                : !(remainder.starts_with(skillPrefix_) && remainder.size() > skillPrefix_.size())) {
            return std::nullopt;
        }
        return remainder.substr(skillPrefix_.size());
    }

    Result<void> entry() {
        const std::string_view content = content_;
        if (!globalSeen_) {
            // The archive proves its commit in its first header, as git archive writes it.
            if (type_ != 'g' || name_ != "pax_global_header" || !keep_ ||
                content != "52 comment=" + package_.commit + "\n") {
                return fail(corrupt());
            }
            globalSeen_ = true;
            return {};
        }
        switch (type_) {
        case 'x':
            return longPath(content);
        case '\0':
        case '0':
        case '1':
        case '2':
        case '5':
            break;
        default:
            return fail(corrupt());
        }

        const std::string full = fullName();
        pending_.reset();
        if (!beginsIgnoringCase(full, rootPrefix_)) {
            return fail(corrupt());
        }
        // One top folder, spelled alike in every entry: a tar reader unpacks two spellings as two folders.
        const auto top = std::string_view(full).substr(0, rootPrefix_.size());
        if (!top_) {
            top_ = std::string(top);
        } else if (*top_ != top) {
            return fail(corrupt());
        }
        const std::string_view remainder = std::string_view(full).substr(rootPrefix_.size());
        auto inside = relative(full);
        if (!inside) {
            // Skipped, but not shaped so that another reader would unpack files into the Skill folder: no
            // data behind a link or folder, no file named like a folder (readers take it for one), and no
            // link or file where the Skill folder or one of its parents should be. Git never writes any of
            // these.
            if (!plainPath(remainder, type_ == '5') || !withoutData(type_, size_) ||
                (type_ != '5' &&
                 (full.ends_with('/') || skillPrefix_.starts_with(std::string(remainder) + "/")))) {
                return fail(corrupt());
            }
            return {}; // another folder of the repository, or the Skill folder's own entry
        }
        std::string_view relativePath = *inside;
        if (type_ == '5' && relativePath.ends_with('/')) {
            relativePath.remove_suffix(1);
        }
        if (type_ == '5' && !withoutData(type_, size_)) {
            return fail(corrupt());
        }
        const bool repeated = !seen_.insert(utf8::lowercased(relativePath)).second;
        const bool link = type_ == '1' || type_ == '2';
        if (!SkillPackage::safe(relativePath) || repeated || link) {
            // Walked on, so that the refusal names every such entry.
            const bool hidden = !repeated && !link && SkillPackage::hidden(relativePath);
            if (hidden && skipHidden_) {
                if (type_ != '5')
                    skipped_.emplace(relativePath);
            } else {
                refused_.emplace_back(relativePath);
                hiddenOnly_ = hiddenOnly_ && hidden;
            }
            return {};
        }
        if (type_ == '5') {
            return {};
        }
        if (size_ > SkillPackage::maxFileSize || total_ + size_ > SkillPackage::maxTotalSize ||
            files_.size() >= SkillPackage::maxFiles) {
            if (!refused_.empty()) { // a later objection: the refusal of the first rule stands, not skippable
                hiddenOnly_ = false;
                return {};
            }
            return fail(SkillPackageError(overLimitRule, {std::string(relativePath)}));
        }
        if (SkillPackage::isLfsPointer(content)) {
            return fail(corrupt());
        }
        total_ += size_;
        files_.emplace(std::string(relativePath), std::move(content_));
        content_.clear();
        if (executable_)
            executables_.emplace(relativePath);
        return {};
    }

    // A pax extended header may carry exactly one record, the path of the next entry. A size or linkpath
    // record is refused rather than ignored: a reader that ignores it sees other file boundaries than one
    // that obeys it.
    Result<void> longPath(std::string_view content) {
        if (pending_ || size_ > maxPaxHeader || !utf8::valid(content)) {
            return fail(corrupt());
        }
        const std::string lead = std::to_string(content.size()) + " path=";
        if (!content.starts_with(lead) || !content.ends_with('\n') ||
            content.find('\n') != content.size() - 1) {
            return fail(corrupt());
        }
        pending_ = std::string(content.substr(lead.size(), content.size() - lead.size() - 1));
        return {};
    }

    const SkillPackage& package_;
    std::stop_token stop_;
    bool skipHidden_;
    std::vector<std::string> refused_; // entries refused as hidden, linked or unsafe, in archive order
    bool hiddenOnly_ = true;           // every one of them a hidden file or folder
    std::set<std::string> skipped_;
    std::string rootPrefix_;
    std::string skillPrefix_;
    std::optional<Failure> failure_;

    Stage stage_ = Stage::header;
    std::array<char, block> header_{};
    std::size_t filled_ = 0; // bytes of `header_` that have arrived
    // The entry whose content is arriving.
    char type_ = 0;
    std::uint64_t size_ = 0;
    bool executable_ = false; // the current entry's mode has an execute bit
    std::set<std::string> executables_;
    std::string name_;
    std::string prefix_;
    bool keep_ = false;
    std::string content_;
    std::uint64_t left_ = 0; // bytes of content or padding still to come

    std::optional<std::string> top_; // the top folder as the first entry spells it
    bool globalSeen_ = false;
    std::optional<std::string> pending_;
    std::set<std::string> seen_;
    std::size_t total_ = 0;
    std::map<std::string, std::string> files_;
};

} // namespace

class ArchiveReader::State {
public:
    State(SkillPackage package, std::stop_token stop, bool skipHidden)
        : package_(std::move(package)), stop_(stop), walk_(package_, std::move(stop), skipHidden),
          inflater_(maxInflated, corrupt(), SkillPackageError("仓库解压后超过 64 MB，已停止安装。")) {}

    void feed(std::string_view compressed) {
        if (cancelled_) {
            return;
        }
        auto fed = inflater_.feed(
            compressed, [this](std::string_view tar) { walk_.take(tar); }, stop_);
        cancelled_ = !fed && fed.error().isCancelled();
    }

    Result<SkillPackage> finish() {
        if (cancelled_ || stop_.stop_requested()) {
            return fail(Failure::cancelled());
        }
        // A fault of the compressed stream outranks one of the tar walk, wherever each was found.
        if (auto inflated = inflater_.finish(); !inflated) {
            return fail(inflated.error());
        }
        auto files = walk_.files();
        if (!files) {
            return fail(files.error());
        }
        package_.files = std::move(*files);
        package_.executables = walk_.executables();
        package_.skipped = walk_.skipped();
        if (auto valid = package_.validateFiles(); !valid) {
            return fail(valid.error());
        }
        return std::move(package_);
    }

private:
    SkillPackage package_;
    std::stop_token stop_;
    Walk walk_; // reads `package_`, declared before it is needed
    Inflater inflater_;
    bool cancelled_ = false;
};

ArchiveReader::ArchiveReader(SkillPackage package, std::stop_token stop, bool skipHidden)
    : state_(std::make_unique<State>(std::move(package), std::move(stop), skipHidden)) {}

ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::feed(std::string_view compressed) {
    state_->feed(compressed);
}

Result<SkillPackage> ArchiveReader::finish() {
    return state_->finish();
}

Result<SkillPackage> SkillPackage::archive(std::string_view data, const std::string& repository,
                                           const std::string& path, const std::string& commit,
                                           const std::string& name, std::stop_token stop, bool skipHidden) {
    ArchiveReader reader(SkillPackage{name, repository, path, commit, {}}, std::move(stop), skipHidden);
    reader.feed(data);
    return reader.finish();
}

} // namespace ostrel
