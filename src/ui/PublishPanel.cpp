// The publishing panel: one button per publishing destination, each with its subtitle.
#include <array>
#include <string>

#include "site/Destination.h"
#include "ui/DecorativeIcon.h"
#include "ui/PanelBodies.h"
#include "ui/Symbols.h"
#include "ui/ToolButton.h"

namespace ostrel {

GtkWidget* newPublishPanel() {
    static constexpr std::array<const char*, 4> subtitles{"分享图片和实践心得", "提出问题，与大家交流",
                                                          "分享可复用的提示词", "介绍技能和使用方法"};
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 7);
    // Subtitles are paired with destinations by index, unchecked: both lists must keep the same
    // order, and each destination needs an entry in the array above.
    for (std::size_t i = 0; i < Destination::publishing.size(); ++i) {
        const Destination& destination = Destination::publishing[i];
        GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
        // The four margin setters share one signature, so the loop calls each of them with the
        // same 9.
        for (auto edge : {gtk_widget_set_margin_top, gtk_widget_set_margin_bottom,
                          gtk_widget_set_margin_start, gtk_widget_set_margin_end}) {
            edge(content, 9);
        }
        // The named string keeps the text alive and null-terminated while c_str() is in use.
        std::string icon(Symbols::icon(destination.symbol));
        GtkWidget* image = newDecorativeIcon(icon.c_str());
        gtk_image_set_pixel_size(GTK_IMAGE(image), 18);
        gtk_widget_set_size_request(image, 40, 40);
        gtk_widget_add_css_class(image, "publish-symbol");
        gtk_box_append(GTK_BOX(content), image);
        GtkWidget* text = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
        gtk_widget_set_valign(text, GTK_ALIGN_CENTER);
        // The text column takes the spare width, which pushes the chevron to the trailing edge of
        // the button.
        gtk_widget_set_hexpand(text, TRUE);
        std::string label(destination.label);
        GtkWidget* title = gtk_label_new(label.c_str());
        gtk_label_set_xalign(GTK_LABEL(title), 0);
        gtk_widget_add_css_class(title, "publish-title");
        gtk_box_append(GTK_BOX(text), title);
        GtkWidget* subtitle = gtk_label_new(subtitles[i]);
        gtk_label_set_xalign(GTK_LABEL(subtitle), 0);
        gtk_widget_add_css_class(subtitle, "publish-subtitle");
        gtk_widget_add_css_class(subtitle, "dim-label");
        gtk_box_append(GTK_BOX(text), subtitle);
        gtk_box_append(GTK_BOX(content), text);
        std::string chevron(Symbols::icon("chevron.right"));
        GtkWidget* next = newDecorativeIcon(chevron.c_str());
        gtk_widget_add_css_class(next, "publish-chevron");
        gtk_box_append(GTK_BOX(content), next);

        GtkWidget* button = gtk_button_new();
        gtk_button_set_child(GTK_BUTTON(button), content);
        styleMotionButton(button, 0.99, 12, true);
        // The button has a box as its child instead of a plain label, so its accessible name is
        // set explicitly, to the title alone. The -1 ends the property list.
        gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                       -1);
        // Builds a detailed action name with the path as a quoted string parameter: a path of /a
        // gives win.go('/a'). A path containing a single quote would end the string early and fail
        // to parse. The action is looked up through the button's ancestors, so the panel needs no
        // pointer to the window or session.
        std::string go = "win.go('" + std::string(destination.path) + "')";
        gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(button), go.c_str());
        gtk_box_append(GTK_BOX(column), button);
    }
    return column;
}

} // namespace ostrel
