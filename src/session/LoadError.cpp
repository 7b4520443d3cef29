#include "session/LoadError.h"

namespace ostrel {
namespace {

// Codes of GLib's GIOErrorEnum and GResolverError, and of WebKitGTK's error enums, by value so that
// this mapping stays free of toolkit headers.
constexpr int ioCancelled = 19;
constexpr int ioTimedOut = 24;
constexpr int ioHostUnreachable = 37;
constexpr int ioNetworkUnreachable = 38;
constexpr int ioConnectionClosed = 44;
constexpr int ioNotConnected = 45;
constexpr int resolverTemporaryFailure = 1;
constexpr int networkCancelled = 302;
constexpr int policyInterrupted = 102;
constexpr int mediaWillHandleLoad = 204;

} // namespace

LoadError::Kind LoadError::classify(std::string_view domain, int code) {
    if (domain == "WebKitNetworkError" && code == networkCancelled) {
        return Kind::cancelled;
    }
    if (domain == "WebKitPolicyError" && code == policyInterrupted) {
        return Kind::policyInterrupted;
    }
    if ((domain == "WebKitMediaError" || domain == "WebKitPluginError") && code == mediaWillHandleLoad) {
        return Kind::pluginHandled;
    }
    if (domain == "g-io-error-quark") {
        switch (code) {
        case ioCancelled:
            return Kind::cancelled;
        case ioTimedOut:
            return Kind::timedOut;
        case ioConnectionClosed:
        case ioNotConnected:
            return Kind::connectionLost;
        case ioHostUnreachable:
        case ioNetworkUnreachable:
            return Kind::offline;
        default:
            return Kind::other;
        }
    }
    // With no network at all the name lookup is what fails first, and it says so with a temporary failure;
    // an unknown name (NOT_FOUND) is an ordinary load error.
    if (domain == "g-resolver-error-quark" && code == resolverTemporaryFailure) {
        return Kind::offline;
    }
    return Kind::other;
}

std::optional<std::string_view> LoadError::message(Kind kind) {
    switch (kind) {
    case Kind::cancelled:
    case Kind::pluginHandled:
    case Kind::policyInterrupted:
        return std::nullopt;
    case Kind::connectionLost:
    case Kind::offline:
        return "网络连接已断开，请检查网络后重试。";
    case Kind::timedOut:
        return "连接超时，请稍后重试。";
    case Kind::other:
        break;
    }
    return "暂时无法载入此页，请稍后重试。";
}

} // namespace ostrel
