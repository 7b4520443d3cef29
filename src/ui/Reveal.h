// A one-child container that brings its child in and out on a spring: `slide` enters from the leading
// edge (the container's width grows from 0 to the child's while the child fades in), `zoom` fades and
// scales from 0.98 around the centre. With reduced motion the change is immediate. Hidden at progress 0.
#pragma once

#include <gtk/gtk.h>

#include "ui/Spring.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_REVEAL (ostrel_reveal_get_type())
G_DECLARE_FINAL_TYPE(OstrelReveal, ostrel_reveal, OSTREL, REVEAL, GtkWidget)
G_END_DECLS

namespace ostrel {

enum class RevealKind { slide, zoom };

GtkWidget* newReveal(RevealKind kind, Spring spring);
void setRevealChild(OstrelReveal* reveal, GtkWidget* child);
// The width the child is given when sliding (0: its natural width).
void setRevealExtent(OstrelReveal* reveal, double extent);
void setRevealed(OstrelReveal* reveal, bool revealed);
bool revealed(OstrelReveal* reveal);

} // namespace ostrel
