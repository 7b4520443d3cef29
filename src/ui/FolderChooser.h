// The question for the install folder. The view asks through this interface so that tests can answer
// with a folder of their own; the application answers with the desktop's folder chooser.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <gtk/gtk.h>

#include "skills/SkillFinder.h"

namespace ostrel {

class FolderChooser {
public:
    using Chosen = std::function<void(const std::filesystem::path&)>;

    virtual ~FolderChooser() = default;
    // Asks for a folder as `request` describes, modal for `parent` (may be null). Calls `chosen` once with
    // the picked folder; a cancelled question calls nothing.
    virtual void choose(GtkWindow* parent, const SkillFinder::FolderRequest& request, Chosen chosen) = 0;

    // GTK's folder chooser with the request's hint above its list, opened in the host's folder; a missing
    // host folder is offered for creation first.
    static std::shared_ptr<FolderChooser> native();
};

} // namespace ostrel
