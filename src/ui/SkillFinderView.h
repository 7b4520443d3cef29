// The skills panel's body: search field, kind switch, suggestion chips and results, or a resource's detail
// with its verified files, security note, content scan, host choice, install button and success panel.
// Everything it shows comes from the window's SkillFinder; every button goes back to it.
#pragma once

#include <memory>

#include <adwaita.h>

#include "session/Workspace.h"
#include "skills/MethodTarget.h"
#include "skills/SkillFinder.h"
#include "ui/FileManager.h"
#include "ui/FolderChooser.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_SKILL_FINDER_VIEW (ostrel_skill_finder_view_get_type())
G_DECLARE_FINAL_TYPE(OstrelSkillFinderView, ostrel_skill_finder_view, OSTREL, SKILL_FINDER_VIEW, AdwBin)
G_END_DECLS

GtkWidget* ostrel_skill_finder_view_new();
// Shows `finder` from now on (it must outlive the binding: the view ends its subscriptions when it is
// disposed or bound again). Methods go to `target`; site pages open through the window's `win.go`.
void ostrel_skill_finder_view_bind(OstrelSkillFinderView* view, ostrel::SkillFinder& finder,
                                   std::weak_ptr<ostrel::MethodTarget> target);
// The same for a window's session: its SkillFinder, with methods handed to the session's page. The session
// owns the model, so the view is bound again or disposed before the session goes.
void ostrel_skill_finder_view_bind_session(OstrelSkillFinderView* view,
                                           const std::shared_ptr<ostrel::Workspace>& session);
// Replaces the desktop's folder chooser (tests answer with a folder of their own).
void ostrel_skill_finder_view_set_chooser(OstrelSkillFinderView* view,
                                          std::shared_ptr<ostrel::FolderChooser> chooser);
// Replaces the call that shows an installed folder in the file manager.
void ostrel_skill_finder_view_set_reveal(OstrelSkillFinderView* view, ostrel::RevealFile reveal);
// Called when the panel is shown: the search field takes the focus when no resource is selected.
void ostrel_skill_finder_view_focus(OstrelSkillFinderView* view);
// Called when the panel goes away: the running operation stops.
void ostrel_skill_finder_view_hidden(OstrelSkillFinderView* view);
