// Writes PNGs of every state of the skill finder view, light and dark, for review by eye:
//   ostrel_skill_finder_screenshots DIR
// The view runs over a real SkillFinder against the loopback catalogue and a fake GitHub; run it under a
// private display (scripts/screenshots-skill-finder does).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <adwaita.h>

#include "skills/FakeCatalog.h"
#include "skills/GitRepository.h"
#include "support/FakeGitHub.h"
#include "support/TemporaryFolder.h"
#include "support/TestMainThread.h"
#include "support/TestSettings.h"
#include "ui/SkillFinderView.h"
#include "ui/UiResources.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;

// Answers the folder question with one folder.
class ChosenFolder : public FolderChooser {
public:
    explicit ChosenFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Answers within the call itself, with no dialog and no later turn of the main loop; the
    // window and the request play no part.
    void choose(GtkWindow*, const SkillFinder::FolderRequest&, Chosen chosen) override { chosen(folder_); }

private:
    std::filesystem::path folder_;
};

// Holds the catalogue, the repository and the fake GitHub for the whole process, while run() makes
// a fresh finder and window for each colour scheme. Since the fakes are shared, run() has to put
// back what it changes, or the second scheme would start from the first one's leftovers.
class Shots {
public:
    explicit Shots(std::filesystem::path folder) : folder_(std::move(folder)) {
        auto& server = test::processServer();
        catalog_ = std::make_unique<test::FakeCatalog>(server);
        repository_.write("pdf/SKILL.md",
                          test::skillFile("pdf-tools") + "\n## 用法\n\n把 PDF 拖进对话，说明要提取的页。\n");
        repository_.write("pdf/scripts/run.sh", "#!/bin/sh\necho pdf\n", true);
        // E2 80 8B is a zero width space in UTF-8, which gives the package a file with an
        // invisible character. The literal is split because a hex escape takes in every hex digit
        // that follows, and the B would become part of it.
        repository_.write("pdf/reference/格式.md", "A\xE2\x80\x8B"
                                                   "B 隐藏\n");
        // The files must be written before this. The commit's id then ties the catalogue entries
        // to the repository and names the requests that are made to fail in run().
        commit_ = repository_.commit();
        skill_ = {
            .id = "r1", .name = "pdf-tools", .repository = "octo/tools", .path = "pdf", .commit = commit_};
        catalog_->add(skill_);
        catalog_->add(
            {.id = "r2", .name = "pdf-forms", .repository = "octo/forms", .path = "", .commit = commit_});
        catalog_->addPrompt("p1", "会议纪要 · 整理会议要点");
        github_ = std::make_unique<test::FakeGitHub>(server);
        github_->publish("octo/tools", repository_.folder());
    }

    // The states build on one another through a single finder, so the order of the steps matters.
    // Each one changes the finder or a fake, waits with idle() and then takes its picture.
    void run(bool dark) {
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                           dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
        const std::string suffix = dark ? "-dark" : "-light";
        SkillFinder finder(thread_);
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 420, 640);
        GtkWidget* view = ostrel_skill_finder_view_new();
        gtk_widget_set_margin_start(view, 18);
        gtk_widget_set_margin_end(view, 18);
        gtk_widget_set_margin_top(view, 18);
        gtk_widget_set_margin_bottom(view, 18);
        gtk_widget_set_valign(view, GTK_ALIGN_START);
        gtk_window_set_child(GTK_WINDOW(window), view);
        auto* finderView = reinterpret_cast<OstrelSkillFinderView*>(view);
        ostrel_skill_finder_view_bind(finderView, finder, {});
        ostrel_skill_finder_view_set_chooser(finderView,
                                             std::make_shared<ChosenFolder>(home_.path() / ".agents/skills"));
        gtk_window_present(GTK_WINDOW(window));

        shoot(window, "skills-suggestions" + suffix);
        finder.setQuery("pdf");
        finder.search();
        idle(finder);
        shoot(window, "skills-results" + suffix);
        finder.setQuery("会议纪要 周报");
        finder.search();
        idle(finder);
        shoot(window, "skills-no-results" + suffix);

        finder.prepare("r1", "v1");
        idle(finder);
        clickToggle(view);
        shoot(window, "skills-detail-package" + suffix);

        auto guide = test::FakeCatalog::guideOf(skill_);
        // Four checks marked for review are put into the guide, and the skill is prepared again so
        // that the finder meets the changed guide.
        guide["security"] = {{"status", "attention"}, {"checks", nlohmann::json::array()}};
        for (const char* title : {"读取本地文件", "访问网络", "运行脚本", "修改设置"}) {
            guide["security"]["checks"].push_back({{"title", title}, {"status", "review"}});
        }
        catalog_->setGuide("r1", guide);
        finder.prepare("r1", "v1");
        idle(finder);
        shoot(window, "skills-security-note" + suffix);
        // Puts the plain guide back for the states that follow and for the next run().
        catalog_->setGuide("r1", test::FakeCatalog::guideOf(skill_));

        finder.prepare("r1", "v1");
        idle(finder);
        // The home folder outlives a single run(), so what an earlier run installed is removed
        // before this installation.
        std::filesystem::remove_all(home_.path() / ".agents");
        // The request is dereferenced unchecked, so the prepare() above must have ended with the
        // folder question pending.
        finder.folderChosen(*finder.folderRequest(), home_.path() / ".agents/skills");
        idle(finder);
        shoot(window, "skills-success" + suffix);

        // Both the archive and the commit address answer with status 500, so neither route to the
        // package works.
        github_->status(test::FakeGitHub::archivePath("octo/tools", commit_), 500);
        github_->status(test::FakeGitHub::commitPath("octo/tools", commit_), 500);
        finder.prepare("r1", "v1");
        idle(finder);
        shoot(window, "skills-error-retry" + suffix);
        // Publishes the repository again after the failures, because the next run() uses the same
        // fake.
        github_->publish("octo/tools", repository_.folder());

        // The view is bound to `finder`, a local of this function, so the window goes first and
        // gets a few turns of the main loop while the finder still exists.
        gtk_window_destroy(GTK_WINDOW(window));
        pump(100ms);
    }

private:
    static void pump(std::chrono::milliseconds time) {
        auto deadline = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < deadline) {
            // The iteration does not block, so the deadline is honoured even without events; the
            // short sleep keeps an idle loop from using a full core.
            if (!g_main_context_iteration(nullptr, FALSE)) {
                std::this_thread::sleep_for(2ms);
            }
        }
    }

    // Two queues have to move: drain() runs what waits on the test's main thread object, and
    // pump() runs GLib's loop. Empty progress text counts as finished, and after 20 seconds the
    // wait ends in any case.
    void idle(SkillFinder& finder) {
        auto deadline = std::chrono::steady_clock::now() + 20s;
        pump(20ms);
        while (!finder.progress()->empty() && std::chrono::steady_clock::now() < deadline) {
            thread_.drain();
            pump(5ms);
        }
    }

    static void clickToggle(GtkWidget* view) {
        GtkWidget* toggle =
            GTK_WIDGET(gtk_widget_get_template_child(view, OSTREL_TYPE_SKILL_FINDER_VIEW, "contentsToggle"));
        g_signal_emit_by_name(toggle, "clicked");
    }

    void shoot(GtkWidget* window, const std::string& name) {
        // Leaves time for layout, drawing and transitions to come to rest, since the picture shows
        // whatever the window holds at that moment.
        pump(600ms);
        int width = gtk_widget_get_width(window);
        int height = gtk_widget_get_height(window);
        GdkPaintable* paintable = gtk_widget_paintable_new(window);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        // Consumes the snapshot, so it needs no release of its own. The node is null when nothing
        // was drawn, and then no file is written.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (node != nullptr) {
            // The window's own renderer is borrowed, which requires a window that has already been
            // presented.
            GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
            graphene_rect_t bounds =
                GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
            GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
            std::string path = (folder_ / (name + ".png")).string();
            gdk_texture_save_to_png(texture, path.c_str());
            std::printf("%s\n", path.c_str());
            g_object_unref(texture);
            gsk_render_node_unref(node);
        }
        g_object_unref(paintable);
    }

    std::filesystem::path folder_;
    test::TestMainThread thread_;
    test::TemporaryFolder home_;
    std::unique_ptr<test::FakeCatalog> catalog_;
    std::unique_ptr<test::FakeGitHub> github_;
    test::GitRepository repository_;
    std::string commit_;
    test::FakeCatalog::Skill skill_;
};

} // namespace
} // namespace ostrel

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ostrel_skill_finder_screenshots DIR\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    // Installs are recorded in a ledger of this run, not in the user's.
    const ostrel::test::TemporaryFolder data;
    // GLib remembers the user's data folder once it has been asked for, so the variable must be
    // set before GTK starts. `data` lives until main returns, and the folder with it.
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    ostrel::test::processServer(); // before anything reads the settings
    gtk_init();
    adw_init();
    ostrel::UiResources::ensure();
    // The application's stylesheet, which the application object would otherwise load.
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_resource(style, "/com/vemo/Ostrel/style.css");
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(style),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // Built once for both schemes, after the toolkit and the resources are ready.
    ostrel::Shots shots(argv[1]);
    shots.run(false);
    shots.run(true);
    return 0;
}
