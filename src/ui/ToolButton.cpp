/*
 * Implements a GtkButton subclass that keeps its own copies of a symbol name and a text and
 * mirrors them into the icon, the tooltip and the accessible label. Templates and g_object_new
 * reach setProperty, which forwards to the same setters that C++ callers use, so both ways behave
 * alike. A setter first compares with its stored copy and does nothing when the value is
 * unchanged. The look comes from CSS classes alone, which styleMotionButton adds.
 */
#include "ui/ToolButton.h"

#include <cmath>
#include <string>
#include <utility>

#include "ui/Shortcuts.h"
#include "ui/Symbols.h"

struct _OstrelToolButton {
    GtkButton parent_instance;
    char* symbol;
    char* text;
};

G_DEFINE_FINAL_TYPE(OstrelToolButton, ostrel_tool_button, GTK_TYPE_BUTTON)

namespace ostrel {
namespace {

// GObject reserves property id 0, so the ids start at 1 and slot 0 of the array stays null.
enum { propSymbol = 1, propText, propCount };
GParamSpec* properties[propCount];

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    auto* self = OSTREL_TOOL_BUTTON(object);
    switch (id) {
    case propSymbol:
        g_value_set_string(value, self->symbol);
        break;
    case propText:
        g_value_set_string(value, self->text);
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    auto* self = OSTREL_TOOL_BUTTON(object);
    switch (id) {
    case propSymbol:
        setToolButtonSymbol(self, g_value_get_string(value));
        break;
    case propText:
        setToolButtonText(self, g_value_get_string(value));
        break;
    default:
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void finalize(GObject* object) {
    auto* self = OSTREL_TOOL_BUTTON(object);
    // g_free accepts null, so a button that never got a symbol or a text needs no check.
    g_free(self->symbol);
    g_free(self->text);
    G_OBJECT_CLASS(ostrel_tool_button_parent_class)->finalize(object);
}

} // namespace

GtkWidget* newToolButton(const char* symbol, const char* text) {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_TOOL_BUTTON, "symbol", symbol, "text", text, nullptr));
}

void setToolButtonSymbol(OstrelToolButton* button, const char* symbol) {
    // g_strcmp0 also compares nulls: a fresh button holds null, so setting null on it ends here.
    if (g_strcmp0(button->symbol, symbol) == 0) {
        return;
    }
    g_free(std::exchange(button->symbol, g_strdup(symbol)));
    const std::string icon(Symbols::icon(symbol != nullptr ? symbol : ""));
    gtk_button_set_icon_name(GTK_BUTTON(button), icon.c_str());
    g_object_notify_by_pspec(G_OBJECT(button), properties[propSymbol]);
}

void setToolButtonText(OstrelToolButton* button, const char* text) {
    if (g_strcmp0(button->text, text) == 0) {
        return;
    }
    g_free(std::exchange(button->text, g_strdup(text)));
    gtk_widget_set_tooltip_text(GTK_WIDGET(button), text);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, text, -1);
    g_object_notify_by_pspec(G_OBJECT(button), properties[propText]);
}

void styleMotionButton(GtkWidget* button, double scale, int radius, bool highlight) {
    gtk_widget_add_css_class(button, "motion");
    if (highlight) {
        gtk_widget_add_css_class(button, "highlight");
    }
    // Thousandths give a whole number for the class name: 0.985 becomes 985 and "press-985". A
    // scale of 1 becomes 1000 and gets no press class.
    const long permille = std::lround(scale * 1000);
    if (permille < 1000) {
        gtk_widget_add_css_class(button, ("press-" + std::to_string(permille)).c_str());
    }
    gtk_widget_add_css_class(button, ("radius-" + std::to_string(radius)).c_str());
}

} // namespace ostrel

static void ostrel_tool_button_class_init(OstrelToolButtonClass* klass) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->get_property = ostrel::getProperty;
    objectClass->set_property = ostrel::setProperty;
    objectClass->finalize = ostrel::finalize;
    // With EXPLICIT_NOTIFY, GObject sends no notification of its own on a property set; the
    // setters send it, and only after a real change.
    const auto flags = static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_EXPLICIT_NOTIFY);
    ostrel::properties[ostrel::propSymbol] = g_param_spec_string("symbol", nullptr, nullptr, nullptr, flags);
    ostrel::properties[ostrel::propText] = g_param_spec_string("text", nullptr, nullptr, nullptr, flags);
    g_object_class_install_properties(objectClass, ostrel::propCount, ostrel::properties);
}

static void ostrel_tool_button_init(OstrelToolButton* self) {
    ostrel::styleMotionButton(GTK_WIDGET(self), 1.0, 16, true);
    gtk_widget_add_css_class(GTK_WIDGET(self), "tool-button");
    gtk_widget_set_valign(GTK_WIDGET(self), GTK_ALIGN_CENTER);
    ostrel::Shortcuts::keepTooltipOnOneLine(GTK_WIDGET(self));
}
