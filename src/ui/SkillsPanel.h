// The skills panel's body: the skill finder and the installed list, one shown at a time. The page follows
// the window's `win.skills-page` state ("find" or "installed"), so the menu entry of the installed list
// and the panel's own switch agree.
#pragma once

#include <memory>

#include <adwaita.h>

#include "session/Workspace.h"
#include "skills/InstalledSkills.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_SKILLS_PANEL (ostrel_skills_panel_get_type())
G_DECLARE_FINAL_TYPE(OstrelSkillsPanel, ostrel_skills_panel, OSTREL, SKILLS_PANEL, AdwBin)
G_END_DECLS

// The panel of `session`'s skill finder, with an installed list whose model the panel owns.
GtkWidget* ostrel_skills_panel_new(const std::shared_ptr<ostrel::Workspace>& session,
                                   std::unique_ptr<ostrel::InstalledSkills> installed);
// Shows the installed list ("installed") or the finder ("find").
void ostrel_skills_panel_show_page(OstrelSkillsPanel* panel, const char* page);
ostrel::InstalledSkills& ostrel_skills_panel_installed(OstrelSkillsPanel* panel);
