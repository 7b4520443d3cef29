// The skills panel's installed list: one row per install record, newest first, kept in place as the
// states of their folders and guides arrive, and the question that an update asks before it writes.
#pragma once

#include <adwaita.h>

#include "skills/InstalledSkills.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_INSTALLED_SKILLS_VIEW (ostrel_installed_skills_view_get_type())
G_DECLARE_FINAL_TYPE(OstrelInstalledSkillsView, ostrel_installed_skills_view, OSTREL, INSTALLED_SKILLS_VIEW,
                     AdwBin)
G_END_DECLS

GtkWidget* ostrel_installed_skills_view_new();
// Shows `model` from now on; it must outlive the binding (the view lets go when disposed or bound again).
void ostrel_installed_skills_view_bind(OstrelInstalledSkillsView* view, ostrel::InstalledSkills& model);
// The row widget of `folder`, if the list shows one (for tests and keyboard focus).
GtkWidget* ostrel_installed_skills_view_row(OstrelInstalledSkillsView* view,
                                            const std::filesystem::path& folder);
