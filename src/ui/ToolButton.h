// `ToolButton`: an icon button of the style kit (MotionButton with scale 1, radius 16 and highlight) whose
// one text is both its tooltip and its accessible label. In a template:
//   <object class="OstrelToolButton"><property name="symbol">gearshape</property>
//     <property name="text">设置</property></object>
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define OSTREL_TYPE_TOOL_BUTTON (ostrel_tool_button_get_type())
G_DECLARE_FINAL_TYPE(OstrelToolButton, ostrel_tool_button, OSTREL, TOOL_BUTTON, GtkButton)
G_END_DECLS

namespace ostrel {

GtkWidget* newToolButton(const char* symbol, const char* text);
// `symbol` is a name of the symbol map (an SF Symbols name); the icon is the map's.
void setToolButtonSymbol(OstrelToolButton* button, const char* symbol);
void setToolButtonText(OstrelToolButton* button, const char* text);

// Gives any button the MotionButton look: `scale` of 0.98, 0.985, 0.99 or 1 while pressed, a radius of
// 12, 14, 16, 17, 18 or 24, and the hover/press fill and border when `highlight`. Templates use the
// classes directly: "motion", "highlight", "press-980" / "press-985" / "press-990", "radius-N".
void styleMotionButton(GtkWidget* button, double scale, int radius, bool highlight);

} // namespace ostrel
