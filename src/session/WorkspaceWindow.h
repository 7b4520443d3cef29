// What a browsing session asks of the window that shows it: its title, questions, page dialogs, file
// choosers and the share popover. All answers arrive later on the main thread, exactly once.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "base/Url.h"
#include "session/WebEngine.h"

namespace ostrel {

class WorkspaceWindow {
public:
    struct Question {
        std::string message;
        std::string detail;
        std::string first;
        std::string second;
    };
    struct PageDialog {
        WebEngine::DialogKind kind = WebEngine::DialogKind::alert;
        std::string title;
        std::string text;
        std::string defaultText;
        // Set when the page has opened dialog after dialog: the dialog then offers
        // "阻止此页面继续弹出对话框", which calls this and answers dismissed.
        std::function<void()> block;
    };

    virtual ~WorkspaceWindow() = default;

    virtual void setTitle(const std::string& title) = 0;
    // Answers true when the user chose the second button.
    virtual void ask(const Question& question, std::function<void(bool second)> answer) = 0;
    // Answers "确定" with the prompt's text (empty for alert and confirm) and "取消" with none.
    virtual void showDialog(const PageDialog& dialog,
                            std::function<void(std::optional<std::string>)> answer) = 0;
    virtual void chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) = 0;
    virtual void share(const Url& link) = 0;
    // Asks for a user name and password for `host`; none when the user declines.
    virtual void askCredential(const std::string& /*host*/, WebEngine::CredentialAnswer answer) {
        answer(std::nullopt);
    }
};

} // namespace ostrel
