// The floating card of an open panel: its header (title and "关闭  Esc") over the panel's body, or the
// quick-go palette alone. An accessible modal dialog; a new card is made whenever another panel opens.
#pragma once

#include <memory>

#include <adwaita.h>

#include "session/Panel.h"
#include "session/Workspace.h"
#include "ui/PanelServices.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_PANEL_CARD (ostrel_panel_card_get_type())
G_DECLARE_FINAL_TYPE(OstrelPanelCard, ostrel_panel_card, OSTREL, PANEL_CARD, AdwBin)
G_END_DECLS

namespace ostrel {

// The card of `panel` for `session` (held weakly).
GtkWidget* newPanelCard(const std::shared_ptr<Workspace>& session, Panel panel,
                        const PanelServices& services);
Panel panelCardPanel(OstrelPanelCard* card);

// The card's width for a panel.
int panelCardWidth(Panel panel);
const char* panelTitle(Panel panel);

} // namespace ostrel
