// What a browsing session needs from its web view. WebKitView is the one implementation; the session's
// tests drive a recording double.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/Url.h"
#include "session/LoadError.h"
#include "session/Navigation.h"

namespace ostrel {

class WebEngine {
public:
    enum class DialogKind { alert, confirm, prompt };
    struct Dialog {
        DialogKind kind = DialogKind::alert;
        std::string message;
        std::string defaultText;
    };
    // An alert completes with nothing, a confirm with "" for yes and none for no, a prompt with its text.
    using DialogAnswer = std::function<void(std::optional<std::string>)>;
    struct FileRequest {
        bool multiple = false;
        bool directories = false;
    };
    using FileAnswer = std::function<void(std::optional<std::vector<std::string>>)>;
    // A server's question for a user name and password (HTTP authentication).
    struct CredentialRequest {
        // The origin that asks ("https://host:port/"); none when the engine does not say.
        std::optional<Url> origin;
        std::string host;
        bool proxy = false;
    };
    struct Credential {
        std::string user;
        std::string password;
    };
    using CredentialAnswer = std::function<void(std::optional<Credential>)>;

    // The session's side of the engine's callbacks. Every callback arrives on the main thread.
    class Delegate {
    public:
        virtual Policy decideAction(const NavigationAction& action) = 0;
        virtual Policy decideResponse(const NavigationResponse& response) = 0;
        virtual void started() = 0;
        virtual void committed() = 0;
        virtual void finished() = 0;
        virtual void failed(const LoadError& error) = 0;
        virtual void terminated() = 0;
        // The main document has arrived completely; sub-resources may still load.
        virtual void documentLoaded() = 0;
        // The address, history or loading state changed.
        virtual void changed() = 0;
        virtual void progressed(double progress) = 0;
        // A page asked for a new window and the action policy allowed it.
        virtual void requestedWindow(const NavigationAction& action) = 0;
        // Each answer is called exactly once.
        virtual void dialog(const Dialog& dialog, DialogAnswer answer) = 0;
        virtual void chooseFiles(const FileRequest& request, FileAnswer answer) = 0;
        // Answered with none, the request is refused.
        virtual void authenticate(const CredentialRequest&, CredentialAnswer answer) { answer(std::nullopt); }

    protected:
        ~Delegate() = default;
    };

    // Named script arguments; every value is a string.
    using Arguments = std::vector<std::pair<std::string, std::string>>;
    enum class World { page, desktop };
    // What a script evaluation gave: the text it returned (none for any other value), or the engine's
    // error message.
    using Evaluation = std::expected<std::optional<std::string>, std::string>;

    // A message the desktop world's scripts posted to the "desktopStatus" handler.
    struct ScriptMessage {
        // Posted by the main frame's document.
        bool mainFrame = true;
        // The address of the document of the main frame that posted it.
        std::optional<Url> frame;
        // Posted by this web view (rather than arriving through a handler shared with another).
        bool ownView = true;
        // The message body as JSON text.
        std::string body;
    };
    using MessageHandler = std::function<void(const ScriptMessage&)>;

    virtual ~WebEngine() = default;

    // `delegate` is unowned: the session owns this engine and outlives it.
    virtual void setDelegate(Delegate* delegate) = 0;
    virtual std::optional<Url> url() const = 0;
    // The address of the document the main frame shows: the committed page, never the address a load in
    // progress is still asking for.
    virtual std::optional<Url> page() const = 0;
    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual bool isLoading() const = 0;
    virtual double progress() const = 0;

    virtual void load(const Url& url) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;
    // Reports whether a match was found; searching for the empty text clears the highlights.
    virtual void find(const std::string& text, bool backwards, std::function<void(bool found)> done) = 0;
    virtual void setZoom(double zoom) = 0;
    virtual void setSwipe(bool enabled) = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void focus() = 0;
    // An input method is composing text in the page, so Escape belongs to it.
    virtual bool composing() const = 0;
    // The page's own editing commands, for the Edit menu while the page has the focus.
    enum class Edit { undo, redo, cut, copy, paste, selectAll };
    virtual void edit(Edit command) = 0;
    // Runs an asynchronous function body; the result is the Boolean it returned, or none for an error or
    // any other value.
    virtual void run(const std::string& body, const Arguments& arguments, World world,
                     std::function<void(std::optional<bool>)> done) = 0;
    // Like run(), for a body whose answer is a text.
    virtual void evaluate(const std::string& body, const Arguments& arguments, World world,
                          std::function<void(Evaluation)> done) = 0;
    // Replaces the desktop world's user script; it is injected at the start of every main-frame document
    // from the next one on.
    virtual void installScript(const std::string& source) = 0;
    // Registers (or, with an empty handler, removes) the "desktopStatus" handler of the desktop world.
    virtual void setMessageHandler(MessageHandler handler) = 0;
    // Disconnects from the engine for good: no delegate callback arrives afterwards.
    virtual void detach() = 0;
};

} // namespace ostrel
