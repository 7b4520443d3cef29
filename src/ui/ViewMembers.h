// The C++ state of a view's GObject instance: made in init, told to let go in dispose (subscriptions end,
// so no model reaches a dying view), destroyed in finalize. A view's class_init calls install().
#pragma once

#include <glib-object.h>

namespace ostrel {

// `Members` is the view's state type with a `void dispose(Instance*)`; `field` is the instance's `Members*`;
// `parentClass` is the `<type>_parent_class` that G_DEFINE_FINAL_TYPE defines.
template <class Instance, class Members, Members* Instance::*field, gpointer* parentClass>
struct ViewMembers {
    static void install(GObjectClass* klass) {
        klass->dispose = dispose;
        klass->finalize = finalize;
    }
    static void create(Instance* self) { self->*field = new Members(); }

    static void dispose(GObject* object) {
        auto* self = reinterpret_cast<Instance*>(object);
        (self->*field)->dispose(self);
        G_OBJECT_CLASS(*parentClass)->dispose(object);
    }
    static void finalize(GObject* object) {
        delete (reinterpret_cast<Instance*>(object)->*field);
        G_OBJECT_CLASS(*parentClass)->finalize(object);
    }
};

} // namespace ostrel
