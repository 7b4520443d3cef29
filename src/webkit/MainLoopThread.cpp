#include "webkit/MainLoopThread.h"

#include <glib.h>

namespace ostrel {

MainLoopThread& MainLoopThread::instance() {
    static MainLoopThread thread;
    return thread;
}

void MainLoopThread::post(std::function<void()> work) {
    // g_idle_add_full may be called from any thread; sources of one priority run in the order added.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace ostrel
