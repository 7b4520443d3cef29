#include "ui/PanelCard.h"

#include <algorithm>

#include "ui/Palette.h"
#include "ui/PanelBodies.h"
#include "ui/ToolButton.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelPanelCard*) {}

    std::weak_ptr<ostrel::Workspace> session;
    ostrel::Panel panel = ostrel::Panel::settings;
};

} // namespace

struct _OstrelPanelCard {
    AdwBin parent_instance;
    GtkWidget* header;
    GtkWidget* title;
    GtkWidget* close;
    GtkWidget* scroller;
    GtkWidget* body;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelPanelCard, ostrel_panel_card, ADW_TYPE_BIN)

using Lifetime =
    ostrel::ViewMembers<OstrelPanelCard, Members, &OstrelPanelCard::members, &ostrel_panel_card_parent_class>;

namespace {

void onCloseClicked(GtkButton*, OstrelPanelCard* self) {
    if (auto session = self->members->session.lock()) {
        session->show(std::nullopt);
    }
}

// The close button takes the keyboard focus when a card with its own controls comes up; the palette's
// field and the skill finder's take it themselves.
void onMap(GtkWidget* widget) {
    auto* self = OSTREL_PANEL_CARD(widget);
    ostrel::Panel panel = self->members->panel;
    if (panel != ostrel::Panel::palette && panel != ostrel::Panel::skills) {
        gtk_widget_grab_focus(self->close);
    }
}

// A card is as wide as its panel's width, whatever the natural width of a line inside it (a long path, a
// list of warnings): its texts wrap or shorten within that width rather than widening the card after it
// has shown. Only content that cannot be narrower makes it wider.
// Its natural height is its body's height at that width: GTK 4.8's scrolled window measures its content
// at the content's natural width, where wrapped texts take fewer lines, so it would ask for too little and
// leave the end of a guide to scroll in a window with room to show it.
void measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
             int* minimumBaseline, int* naturalBaseline) {
    auto* self = OSTREL_PANEL_CARD(widget);
    gtk_widget_measure(adw_bin_get_child(ADW_BIN(self)), orientation, forSize, minimum, natural,
                       minimumBaseline, naturalBaseline);
    if (orientation == GTK_ORIENTATION_HORIZONTAL) {
        *natural = *minimum;
    } else if (forSize >= 0 && gtk_widget_get_visible(self->scroller)) {
        int asked = 0;
        int content = 0;
        gtk_widget_measure(self->scroller, GTK_ORIENTATION_VERTICAL, forSize, nullptr, &asked, nullptr,
                           nullptr);
        gtk_widget_measure(self->body, GTK_ORIENTATION_VERTICAL, forSize, nullptr, &content, nullptr,
                           nullptr);
        *natural += std::max(0, content - asked);
    }
}

void sizeAllocate(GtkWidget* widget, int width, int height, int baseline) {
    gtk_widget_allocate(adw_bin_get_child(ADW_BIN(widget)), width, height, baseline, nullptr);
}

} // namespace

static void ostrel_panel_card_class_init(OstrelPanelCardClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_TOOL_BUTTON);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    widget->get_request_mode = [](GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; };
    widget->measure = measure;
    widget->size_allocate = sizeAllocate;
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/PanelCard.ui");
    gtk_widget_class_bind_template_child(widget, OstrelPanelCard, header);
    gtk_widget_class_bind_template_child(widget, OstrelPanelCard, title);
    gtk_widget_class_bind_template_child(widget, OstrelPanelCard, close);
    gtk_widget_class_bind_template_child(widget, OstrelPanelCard, scroller);
    gtk_widget_class_bind_template_child(widget, OstrelPanelCard, body);
    gtk_widget_class_bind_template_callback(widget, onCloseClicked);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_DIALOG);
}

static void ostrel_panel_card_init(OstrelPanelCard* self) {
    Lifetime::create(self);
    // The card measures and places its content itself (see measure).
    gtk_widget_set_layout_manager(GTK_WIDGET(self), nullptr);
    gtk_widget_init_template(GTK_WIDGET(self));
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
    g_signal_connect(self, "map", G_CALLBACK(onMap), nullptr);
}

namespace ostrel {

int panelCardWidth(Panel panel) {
    return panel == Panel::palette || panel == Panel::skills ? 526 : 435;
}

const char* panelTitle(Panel panel) {
    switch (panel) {
    case Panel::palette:
        return "快速前往";
    case Panel::settings:
        return "设置";
    case Panel::downloads:
        return "下载";
    case Panel::publish:
        return "发布到奥屿";
    case Panel::skills:
        return "查找资源与安装 Skill";
    }
    return "";
}

GtkWidget* newPanelCard(const std::shared_ptr<Workspace>& session, Panel panel,
                        const PanelServices& services) {
    auto* self = OSTREL_PANEL_CARD(g_object_new(OSTREL_TYPE_PANEL_CARD, nullptr));
    self->members->session = session;
    self->members->panel = panel;
    std::string kind(rawValue(panel));
    gtk_widget_add_css_class(GTK_WIDGET(self), kind.c_str());
    // The padding is the card's CSS; the width includes it.
    gtk_widget_set_size_request(GTK_WIDGET(self), panelCardWidth(panel), -1);
    gtk_label_set_text(GTK_LABEL(self->title), panelTitle(panel));
    gtk_accessible_update_property(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_PROPERTY_LABEL, panelTitle(panel),
                                   -1);
    gtk_widget_set_visible(self->header, panel != Panel::palette);
    GtkWidget* body = nullptr;
    switch (panel) {
    case Panel::palette:
        body = ostrel_palette_new();
        break;
    case Panel::settings:
        body = newSettingsPanel(session, services);
        break;
    case Panel::downloads:
        body = newDownloadsPanel(services);
        break;
    case Panel::publish:
        body = newPublishPanel();
        break;
    case Panel::skills:
        body = services.skillsBody ? services.skillsBody(session) : nullptr;
        break;
    }
    adw_bin_set_child(ADW_BIN(self->body), body);
    return GTK_WIDGET(self);
}

Panel panelCardPanel(OstrelPanelCard* card) {
    return card->members->panel;
}

} // namespace ostrel
