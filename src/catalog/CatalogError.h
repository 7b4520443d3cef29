// The catalogue's one error: a complete Chinese sentence for the user, shown exactly as it stands.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <utility>

#include "base/Failure.h"

namespace ostrel {

// Catalogue operations return `Result<T>`; their failures are `Failure::message` values made from a
// `CatalogError`, so callers that mix catalogue, package and network work handle one failure type.
class CatalogError {
public:
    explicit CatalogError(std::string message) : message_(std::move(message)) {}

    // The sentence; it is also the user-facing description.
    const std::string& message() const { return message_; }
    const std::string& description() const { return message_; }

    Failure toFailure() const { return Failure::message(message_); }
    // The catalogue error a user-facing failure carries; none for a cancellation or a transport fault.
    static std::optional<CatalogError> from(const Failure& failure);

    // The sentences of the catalogue records.
    static CatalogError versionChanged();    // the guide is not public or not the version asked for
    static CatalogError sourceRisk();        // the site's source check found a risk
    static CatalogError sourceUncheckable(); // the guide's source cannot be installed as pinned
    // The sentences of the catalogue service.
    static CatalogError undecodable();        // a 200 answer whose body is not the expected record
    static CatalogError redirected();         // not an HTTP answer, or one from another address
    static CatalogError gone();               // 404 or 410
    static CatalogError throttled();          // 429
    static CatalogError unreachable();        // any other status
    static CatalogError searchFailed();       // nothing ranked and a search failed
    static CatalogError unrecognisedId();     // an identifier that may not reach a path
    static CatalogError malformedReference(); // a reference whose id, version or kind is malformed
    static CatalogError missingName();        // a Skill reference without a standard name
    static CatalogError promptChanged();      // a prompt reference that changed or is no longer public
    // "暂时无法核对 <host label> 的支持情况，请稍后再试。"
    static CatalogError hostUnverified(const std::string& hostLabel);

    friend bool operator==(const CatalogError&, const CatalogError&) = default;

private:
    std::string message_;
};

// `return fail(CatalogError::gone());` inside a function returning `Result<T>`.
inline std::unexpected<Failure> fail(const CatalogError& error) {
    return fail(error.toFailure());
}

} // namespace ostrel
