// The one failure value that crosses layers: a sentence for the user, a silent cancellation, or a
// transport fault that the caller maps to its own sentence.
#pragma once

#include <expected>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

class Failure {
public:
    enum class Kind { message, cancelled, transport };

    static Failure message(std::string sentence) { return Failure(Kind::message, std::move(sentence), 0); }
    // A message about particular entries (paths of a package), kept for programs that list them.
    // `skippable`: every one of them may be left out at the user's choice.
    static Failure about(std::string sentence, std::vector<std::string> paths, bool skippable = false) {
        Failure failure(Kind::message, std::move(sentence), 0);
        failure.paths_ = std::move(paths);
        failure.skippable_ = skippable;
        return failure;
    }
    static Failure cancelled() { return Failure(Kind::cancelled, {}, 0); }
    // `code` is the library's own error number (a CURLcode, an errno), kept for mapping, never shown.
    static Failure transport(std::string detail, int code = 0) {
        return Failure(Kind::transport, std::move(detail), code);
    }

    Kind kind() const { return kind_; }
    bool isCancelled() const { return kind_ == Kind::cancelled; }
    bool isMessage() const { return kind_ == Kind::message; }
    bool isTransport() const { return kind_ == Kind::transport; }
    // For a message: the sentence shown to the user unchanged. For a transport fault: a technical detail.
    const std::string& description() const { return text_; }
    int code() const { return code_; }
    // The entries a message is about, in the order found; empty for most failures.
    const std::vector<std::string>& paths() const { return paths_; }
    bool skippable() const { return skippable_; }

    // Equal when the same sentence (or detail) reaches the user; the entries it names are details of it.
    friend bool operator==(const Failure& a, const Failure& b) {
        return a.kind_ == b.kind_ && a.text_ == b.text_ && a.code_ == b.code_;
    }
    // How test output shows a failure.
    friend void PrintTo(const Failure& failure, std::ostream* out) { *out << failure.text_; }

private:
    Failure(Kind kind, std::string text, int code) : kind_(kind), text_(std::move(text)), code_(code) {}

    Kind kind_;
    std::string text_;
    int code_;
    std::vector<std::string> paths_;
    bool skippable_ = false;
};

template <class T> using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> fail(Failure failure) {
    return std::unexpected<Failure>(std::move(failure));
}

} // namespace ostrel
