// One row of the installed list: a record's name, host, folder, commit and date, its state as it arrives,
// and the buttons its state allows. The row is kept and shown again as the state changes.
#pragma once

#include <filesystem>
#include <optional>

#include <gtk/gtk.h>

#include "skills/InstalledSkills.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_INSTALLED_SKILL_ROW (ostrel_installed_skill_row_get_type())
G_DECLARE_FINAL_TYPE(OstrelInstalledSkillRow, ostrel_installed_skill_row, OSTREL, INSTALLED_SKILL_ROW,
                     GtkListBoxRow)
G_END_DECLS

// A row whose buttons act on `model` (unowned: the view that holds the row is unbound before it goes).
GtkWidget* ostrel_installed_skill_row_new(ostrel::InstalledSkills& model);
// Shows `row`; `home` shortens the folder to "~".
void ostrel_installed_skill_row_show(OstrelInstalledSkillRow* self, const ostrel::InstalledSkills::Row& row,
                                     const std::optional<std::filesystem::path>& home);
const std::filesystem::path& ostrel_installed_skill_row_folder(OstrelInstalledSkillRow* self);
// Lets go of the model (the view is being unbound).
void ostrel_installed_skill_row_unbind(OstrelInstalledSkillRow* self);
