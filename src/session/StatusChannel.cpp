/*
 * Turns one message from a page script into calls on the session. receive() first checks where the
 * message came from, then body() parses its text into a flat map, and the "intent" field picks the
 * route: the operations entry, a skill lookup or, for any other intent or none, the status report.
 * Only a weak pointer to the session is held, so a message that arrives after the session is gone
 * is dropped.
 */
#include "session/StatusChannel.h"

#include <charconv>

#include <nlohmann/json.hpp>

#include "base/Text.h"
#include "session/Workspace.h"

namespace ostrel {
namespace {

constexpr std::size_t badgeLimit = 4;

std::optional<std::string> value(const StatusChannel::Body& body, const std::string& key) {
    auto found = body.find(key);
    if (found == body.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Only the exact text "yes" counts; a missing key, "Yes" or "true" is a no.
bool isYes(const StatusChannel::Body& body, const std::string& key) {
    return value(body, key) == "yes";
}

// The whole text must be one number: "12" gives 12, while "12a", an empty text or an overflow
// gives none. "-3" does parse, so callers check the range.
std::optional<std::int64_t> parseEpoch(const std::string& text) {
    std::int64_t number = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, number);
    if (error != std::errc() || at != end || text.empty()) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<StatusChannel::Body> StatusChannel::body(const std::string& json) {
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    auto parsed = nlohmann::json::parse(json, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return std::nullopt;
    }
    Body body;
    for (const auto& [key, item] : parsed.items()) {
        if (!item.is_string()) {
            // One value of another type rejects the whole message: {"gallery":"yes","epoch":3}
            // gives none.
            return std::nullopt;
        }
        body.emplace(key, item.get<std::string>());
    }
    return body;
}

bool StatusChannel::isIdentifier(const std::string& text) {
    if (text.empty() || text.size() > 128) {
        return false;
    }
    for (unsigned char c : text) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

void StatusChannel::receive(const WebEngine::ScriptMessage& message) const {
    auto session = session_.lock();
    if (!session || session->closed() || !message.mainFrame) {
        return;
    }
    const Site& site = session->site();
    if (!message.frame || !site.owns(*message.frame)) {
        return;
    }
    // The posting document and the page now shown must both belong to the site, so a late message
    // from a page already left for a foreign one is dropped.
    auto page = session->web().page();
    if (!page || !site.owns(*page) || !message.ownView) {
        return;
    }
    auto fields = body(message.body);
    if (!fields) {
        return;
    }
    auto intent = value(*fields, "intent");
    if (intent == "operationsEntry") {
        session->setShowsOperationsEntry(isYes(*fields, "visible"));
        return;
    }
    if (intent == "lookup") {
        // A malformed id or version is treated as absent; the lookup still goes ahead with the
        // rest.
        auto identifier = [&](const char* key) -> std::optional<std::string> {
            auto text = value(*fields, key);
            return text && isIdentifier(*text) ? text : std::nullopt;
        };
        session->lookup(value(*fields, "query").value_or(std::string()), identifier("id"),
                        identifier("version"), isYes(*fields, "priority"));
        return;
    }
    report(*session, *fields);
}

void StatusChannel::report(Workspace& session, const Body& body) const {
    // A key left out counts as no, so each report replaces both flags.
    session.setGallery(isYes(body, "gallery"));
    session.setUnsaved(isYes(body, "draft"));
    if (auto epoch = parseEpoch(value(body, "epoch").value_or("0")); epoch && *epoch >= 1) {
        // The reset this may post runs in every session, this one included, before the report goes on.
        session.changeEpoch(*epoch);
        if (session.closed()) {
            return;
        }
    }
    std::string badge = value(body, "badge").value_or(std::string());
    // A missing badge becomes the empty text and clears the old one; one of five characters is
    // ignored and the old one stays.
    if (text::characterCount(badge) <= badgeLimit) {
        session.setUnread(std::move(badge));
    }
    if (auto theme = value(body, "theme")) {
        session.adoptTheme(*theme);
    }
}

} // namespace ostrel
