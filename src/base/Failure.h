// The one failure value that crosses layers: a sentence for the user, a silent cancellation, or a
// transport fault that the caller maps to its own sentence.
#pragma once

#include <expected>
#include <string>
#include <utility>

namespace ostrel {

class Failure {
public:
    enum class Kind { message, cancelled, transport };

    static Failure message(std::string sentence) { return Failure(Kind::message, std::move(sentence), 0); }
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

    friend bool operator==(const Failure&, const Failure&) = default;

private:
    Failure(Kind kind, std::string text, int code) : kind_(kind), text_(std::move(text)), code_(code) {}

    Kind kind_;
    std::string text_;
    int code_;
};

template <class T> using Result = std::expected<T, Failure>;

inline std::unexpected<Failure> fail(Failure failure) {
    return std::unexpected<Failure>(std::move(failure));
}

} // namespace ostrel
