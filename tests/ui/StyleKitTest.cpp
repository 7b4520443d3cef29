/*
 * Loads the GTK stylesheets and plays real animations on a real window, so these tests need a
 * display and a running main loop. The fixture initialises the toolkit or skips the test, the CSS
 * helper gathers parser messages into a list, and the animation tests present a window, wait until
 * its label is mapped, then drive a Motion and record what its callbacks deliver. The animation
 * switch lives in the shared default GtkSettings, so each animation test sets it before starting a
 * Motion.
 */
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "support/MainLoop.h"
#include "ui/Motion.h"

namespace ostrel {
namespace {

class StyleKit : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip raised in SetUp also keeps the test body from running, so no test touches widgets
        // without a display.
        if (!gtk_init_check()) {
            GTEST_SKIP() << "no display";
        }
        adw_init();
    }
};

std::vector<std::string> parsingErrors(const std::string& path) {
    std::vector<std::string> errors;
    g_autoptr(GtkCssProvider) provider = gtk_css_provider_new();
    // The handler gets the address of the local list as its user data. That is sound because
    // loading parses before it returns, so the signals arrive while the list is still alive.
    g_signal_connect(provider, "parsing-error",
                     G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, GError* error, gpointer data) {
                         g_autofree char* where = gtk_css_section_to_string(section);
                         static_cast<std::vector<std::string>*>(data)->push_back(std::string(where) + ": " +
                                                                                 error->message);
                     }),
                     &errors);
    gtk_css_provider_load_from_path(provider, path.c_str());
    return errors;
}

TEST_F(StyleKit, StylesheetsParseWithoutErrors) {
    for (const char* name : {"style.css", "style-dark.css", "style-hc.css", "style-lean.css"}) {
        const auto errors = parsingErrors(std::string(OSTREL_UI_SOURCE_DIR) + "/" + name);
        EXPECT_TRUE(errors.empty()) << name << ": " << (errors.empty() ? "" : errors.front());
    }
}

bool until(const std::function<bool()>& done) {
    return test::iterateUntil(done, test::limits::view);
}

TEST_F(StyleKit, SpringRunsOverFramesAndJumpsWithReducedMotion) {
    GtkSettings* settings = gtk_settings_get_default();
    GtkWidget* window = gtk_window_new();
    GtkWidget* child = gtk_label_new("x");
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(until([&] { return gtk_widget_get_mapped(child); }));

    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    std::vector<double> values;
    bool done = false;
    // Declared after the variables its callbacks capture by reference, so it is destroyed before
    // them.
    Motion motion;
    motion.spring(
        child, 0, 100, springs::drawer, [&](double v) { values.push_back(v); }, [&] { done = true; });
    // Checked before the main loop turns again: with animations on, starting the spring must not
    // finish it within the call.
    EXPECT_FALSE(done);
    EXPECT_TRUE(motion.running());
    ASSERT_TRUE(until([&] { return done; }));
    // A spring that runs steps through its start before its end; how many frames fall in between depends on
    // how busy the machine is, while a jump would report the end alone.
    ASSERT_GE(values.size(), 2u);
    EXPECT_LT(values.front(), 100);
    EXPECT_DOUBLE_EQ(values.back(), 100);

    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    values.clear();
    done = false;
    motion.spring(
        child, 100, 0, springs::drawer, [&](double v) { values.push_back(v); }, [&] { done = true; });
    // No loop iteration happens between the call and this check, so the jump must complete inside
    // spring() itself. It reports the target once, giving exactly {0}, and leaves nothing running.
    EXPECT_TRUE(done);
    EXPECT_EQ(values, std::vector<double>{0});
    EXPECT_FALSE(motion.running());
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    gtk_window_destroy(GTK_WINDOW(window));
}

TEST_F(StyleKit, ReplacedAnimationStopsWithoutFinishing) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* child = gtk_label_new("x");
    gtk_window_set_child(GTK_WINDOW(window), child);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(until([&] { return gtk_widget_get_mapped(child); }));
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);

    bool firstDone = false;
    // Starts outside the 0 to 2 range of the second animation, so the wait below cannot succeed
    // before a value has arrived.
    double last = -1;
    Motion motion;
    motion.easeOut(
        child, 0, 1, 500, [](double) {}, [&] { firstDone = true; });
    // Starting on the same Motion replaces the first animation. Its end value of 2 lies beyond the
    // first one's 1, so reaching it proves that the second ran to its end.
    motion.easeOut(child, 0, 2, 50, [&](double v) { last = v; });
    ASSERT_TRUE(until([&] { return last == 2; }));
    EXPECT_FALSE(firstDone);
    gtk_window_destroy(GTK_WINDOW(window));
}

} // namespace
} // namespace ostrel
