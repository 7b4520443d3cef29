/*
 * Shows a skill finder model as a search pane and a detail pane, and turns clicks and edits into
 * calls on that model. Data flows one way: handlers change the model, its watched values call the
 * show functions, and most of these end in refresh, which settles what depends on several values.
 * The finder pointer is null until the view is bound, so the handlers check it first. Answers that
 * may arrive after the view is gone go through weak references.
 */
#include "ui/SkillFinderView.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "base/Settings.h"
#include "base/Subscription.h"
#include "base/Url.h"
#include "skills/SkillHost.h"
#include "ui/ChoiceButton.h"
#include "ui/FileManager.h"
#include "ui/SkillFinderContent.h"
#include "ui/Symbols.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

using ostrel::SkillFinder;

// The chips the panel offers before a search.
constexpr std::array ideas = {"客户访谈", "会议纪要", "汇报 PPT", "网页设计", "Excel"};

std::string sitePage(const ostrel::CatalogResource& resource) {
    // The type is made plural for the path: a "skill" with id "abc" gives "/community/skills/abc".
    return "/community/" + resource.type + "s/" + resource.id;
}

// Any status other than "unknown" and "attention" ends in the last sentence, so a new status value
// needs a branch of its own here.
std::string securityText(const ostrel::InstallGuide& guide) {
    if (guide.security.status == "unknown") {
        return "暂无安全检查记录，请先审阅文件。";
    }
    if (guide.security.status == "attention") {
        std::string text = "请留意权限与外部访问。";
        auto warnings = guide.warnings();
        // At most three warnings are named, with the mark between them and not before the first:
        // four warnings A to D give "A、B、C".
        for (size_t i = 0; i < warnings.size() && i < 3; ++i) {
            text += (i == 0 ? "" : "、") + warnings[i];
        }
        return text;
    }
    return "静态检查通过，仍需核对第三方指令。";
}

// The folder on GitHub's web site, only for a guide that can be installed and a URL that stays on that
// host without a user name or password.
std::optional<std::string> githubFolder(const ostrel::InstallGuide& guide) {
    if (!guide.validate(guide.id, guide.versionId)) {
        return std::nullopt;
    }
    const std::string& webHost = ostrel::Settings::current().githubWebHost;
    std::string text = "https://" + webHost + "/" + guide.source.repository.value_or("") + "/tree/" +
                       guide.source.commit.value_or("") + "/" + guide.source.path.value_or("");
    // The finished text is parsed again, and its host and port are compared with those of the web
    // host alone. Both sides pass through the same parser, so a host setting with capitals or a
    // port compares like with like.
    auto url = ostrel::Url::parse(text);
    auto expected = ostrel::Url::parse("https://" + webHost);
    if (!url || !expected || url->hasUserInfo() || url->lowercaseHost() != expected->lowercaseHost() ||
        url->port() != expected->port()) {
        return std::nullopt;
    }
    return text;
}

// Lists the paths one per line, then an empty line, then the text of SKILL.md. A package without
// that file gives the list and the empty line.
std::string contentsText(const ostrel::SkillPackage& package) {
    std::string text;
    for (const auto& [path, content] : package.files) { // a map: already in ascending order
        text += path + "\n";
    }
    text += "\n";
    if (auto skill = package.files.find("SKILL.md"); skill != package.files.end()) {
        // File content may hold bytes that are not UTF-8, which a GTK label cannot take;
        // g_utf8_make_valid returns a new string with those replaced, and it is freed at the end
        // of the block.
        g_autofree char* repaired = g_utf8_make_valid(skill->second.data(), skill->second.size());
        text += repaired;
    }
    return text;
}

// The view's C++ state, kept outside the instance struct because GObject does not run constructors
// for that memory. Dropping the subscriptions on dispose stops the model from calling into a view
// that is being taken down.
struct Members {
    void dispose(OstrelSkillFinderView*) { subscriptions.clear(); }

    std::vector<ostrel::Subscription> subscriptions;
    SkillFinder* finder = nullptr; // unowned: the binder keeps it alive while bound
    // Weak, so that an open view does not keep the target of a hand-off alive.
    std::weak_ptr<ostrel::MethodTarget> target;
    std::shared_ptr<ostrel::FolderChooser> chooser = ostrel::FolderChooser::native();
    // Like the chooser above, a default that can be replaced through a setter. The second argument
    // is called when no file manager answers.
    ostrel::RevealFile reveal = [](const std::filesystem::path& file, std::function<void()> unanswered) {
        ostrel::revealInFileManager(file, std::move(unanswered));
    };
    // Whether the package's file list is unfolded. showContents carries it over to the widgets, so
    // it has to be called after every change.
    bool showContents = false;
    // Set while the view itself writes a model value into a widget, so the widget's signal is not taken
    // for the user's edit.
    bool replacing = false;
    // The hand-off buttons of the result rows, enabled with the rest when nothing runs.
    std::vector<GtkWidget*> rowHandoffs;
    // The host choices, in the order of SkillHost::all() (unowned: children of hostPicker).
    std::vector<GtkWidget*> hostChoices;
};

} // namespace

struct _OstrelSkillFinderView {
    AdwBin parent_instance;
    GtkWidget* searchPane;
    GtkWidget* searchSymbol;
    GtkWidget* field;
    GtkWidget* clearButton;
    GtkWidget* searchButton;
    GtkWidget* skillKind;
    GtkWidget* promptKind;
    GtkWidget* kindCaption;
    GtkWidget* suggestions;
    GtkWidget* chips;
    GtkWidget* results;
    GtkWidget* resultList;
    GtkWidget* noResults;
    GtkWidget* detailPane;
    GtkWidget* backButton;
    GtkWidget* backSymbol;
    GtkWidget* detailHandoff;
    GtkWidget* guideLink;
    GtkWidget* guideColumn;
    GtkWidget* displayName;
    GtkWidget* sourceLine;
    GtkWidget* githubLink;
    GtkWidget* installations;
    GtkWidget* successPanel;
    GtkWidget* successSymbol;
    GtkWidget* savedPath;
    GtkWidget* recordWarning;
    GtkWidget* revealButton;
    GtkWidget* revealNote;
    GtkWidget* packagePanel;
    GtkWidget* contentsToggle;
    GtkWidget* contentsSymbol;
    GtkWidget* contentsLabel;
    GtkWidget* contents;
    GtkWidget* contentsText;
    GtkWidget* securitySymbol;
    GtkWidget* securityNote;
    GtkWidget* scanLines;
    GtkWidget* scanAll;
    GtkWidget* scanAllText;
    GtkWidget* hostPicker;
    GtkWidget* hostHint;
    GtkWidget* installButton;
    GtkWidget* progressRow;
    GtkWidget* progressLabel;
    GtkWidget* errorRow;
    GtkWidget* errorLabel;
    GtkWidget* retryButton;
    GtkWidget* skipHiddenButton;
    GtkWidget* handoffError;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelSkillFinderView, ostrel_skill_finder_view, ADW_TYPE_BIN)

using Lifetime = ostrel::ViewMembers<OstrelSkillFinderView, Members, &OstrelSkillFinderView::members,
                                     &ostrel_skill_finder_view_parent_class>;

namespace {

SkillFinder* finderOf(OstrelSkillFinderView* self) {
    // Null until the view is bound to a model.
    return self->members->finder;
}

void openPage(OstrelSkillFinderView* self, const std::string& path) {
    // The action is looked up from this widget upwards, so it reaches the window that holds the
    // view; the path travels as a string target.
    gtk_widget_activate_action(GTK_WIDGET(self), "win.go", "s", path.c_str());
}

void setText(GtkWidget* label, const std::string& text) {
    // Sets plain text, not markup, so characters such as < and & in names and summaries show as
    // they are.
    gtk_label_set_text(GTK_LABEL(label), text.c_str());
}

// GTK 4.8 keeps the request mode a container had when it was last asked, and a box that was asked while
// it was empty, and then gets rows while hidden, stays "constant size": it measures its rows at their
// natural width, so their wrapped texts are taller than the box thinks and the end of the list lies
// beyond what scrolls. A hidden wrapping label among the children (hidden children still count for the
// request mode, but are neither measured nor shown) keeps the box height-for-width whatever it holds.
void keepHeightForWidth(GtkWidget* box) {
    GtkWidget* keeper = gtk_label_new(nullptr);
    gtk_label_set_wrap(GTK_LABEL(keeper), TRUE);
    gtk_widget_set_visible(keeper, FALSE);
    // The mark by which clearChildren knows the keeper; its value does not matter as long as it is
    // not null.
    g_object_set_data(G_OBJECT(keeper), "ostrel-keeper", keeper);
    gtk_box_prepend(GTK_BOX(box), keeper);
}

// Removes the rows of `box`, keeping what keepHeightForWidth put there.
void clearChildren(GtkWidget* box) {
    GtkWidget* child = gtk_widget_get_first_child(box);
    while (child != nullptr) {
        // Fetched before the removal, because a removed child no longer has a sibling to go on
        // from.
        GtkWidget* next = gtk_widget_get_next_sibling(child);
        if (g_object_get_data(G_OBJECT(child), "ostrel-keeper") == nullptr) {
            gtk_box_remove(GTK_BOX(box), child);
        }
        child = next;
    }
}

bool busy(const SkillFinder& finder) {
    // The progress text doubles as the running flag: any non-empty text means that work is under
    // way.
    return !finder.progress()->empty();
}

// Scrolls the card's body, once the new layout is made, so that all of `widget` shows: an error that
// appears below the install button, out of a short window's sight, is brought to where the eye is.
void bringIntoSight(GtkWidget* widget) {
    // Runs once per frame until it answers G_SOURCE_REMOVE. The counter that limits the attempts
    // belongs to the callback and is deleted with it, also when the widget goes away first.
    gtk_widget_add_tick_callback(
        widget,
        [](GtkWidget* shown, GdkFrameClock*, gpointer data) -> gboolean {
            GtkWidget* area = gtk_widget_get_ancestor(shown, GTK_TYPE_SCROLLED_WINDOW);
            // A few frames at most: a layout that never comes leaves the position as it is.
            if (area == nullptr || !gtk_widget_get_visible(shown) || ++*static_cast<int*>(data) > 30) {
                return G_SOURCE_REMOVE;
            }
            graphene_rect_t place;
            // Where it is in the scrolled content, not in the part of it now in view.
            GtkWidget* content = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(area));
            // A scrolled window wraps a child that cannot scroll by itself in a viewport. Measured
            // against the viewport, the position would shift with the scrolling, so the viewport's
            // child is used.
            if (GTK_IS_VIEWPORT(content)) {
                content = gtk_viewport_get_child(GTK_VIEWPORT(content));
            }
            if (gtk_widget_get_height(shown) == 0 || !gtk_widget_compute_bounds(shown, content, &place)) {
                return G_SOURCE_CONTINUE; // not laid out yet
            }
            GtkAdjustment* position = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(area));
            const double page = gtk_adjustment_get_page_size(position);
            const double bottom = place.origin.y + place.size.height;
            // With the view at 0, a page of 400 and a row from 450 to 510, the position becomes
            // 110 and the row's end meets the lower edge. A row above the view is aligned to the
            // top instead. The half unit in the last test absorbs rounding.
            if (bottom > gtk_adjustment_get_value(position) + page) {
                gtk_adjustment_set_value(position, bottom - page);
            } else if (place.origin.y < gtk_adjustment_get_value(position)) {
                gtk_adjustment_set_value(position, place.origin.y);
            }
            // The scrolled area may not know the new height yet, and then the value stops short: try again
            // on the next frame.
            return bottom > gtk_adjustment_get_value(position) + page + 0.5 ? G_SOURCE_CONTINUE
                                                                            : G_SOURCE_REMOVE;
        },
        new int(0), [](gpointer data) { delete static_cast<int*>(data); });
}

// What depends on several values at once: which pane and content show, and what is enabled.
void refresh(OstrelSkillFinderView* self) {
    // Recomputes everything from the model's present values, so it can run after any change and in
    // any order, and running it twice does no harm. Before the view is bound there is nothing to
    // show and it returns.
    SkillFinder* finder = finderOf(self);
    if (finder == nullptr) {
        return;
    }
    const bool running = busy(*finder);
    const bool selected = finder->selected()->has_value();

    // The two panes exclude each other: a selected resource shows the detail pane, no selection
    // the search pane.
    gtk_widget_set_visible(self->searchPane, !selected);
    gtk_widget_set_visible(self->detailPane, selected);

    gtk_widget_set_visible(self->clearButton, !finder->query()->empty());
    gtk_widget_set_sensitive(self->searchButton, ostrel::SkillFinderContent::canSearch(*finder->query()));
    setText(self->kindCaption, finder->prioritizing() ? "按产品反馈与优先级匹配" : "维莫奥屿 · 公开资源");

    using Pane = ostrel::SkillFinderContent::SearchPane;
    const Pane pane = ostrel::SkillFinderContent::searchPane(ostrel::SkillFinderContent::of(*finder));
    gtk_widget_set_visible(self->suggestions, pane == Pane::suggestions);
    gtk_widget_set_visible(self->results, pane == Pane::results);
    gtk_widget_set_visible(self->noResults, pane == Pane::noResults);
    setText(self->noResults, std::string("没有找到匹配的") +
                                 (*finder->type() == "skill" ? " Skill" : " Prompt") +
                                 "。试试英文名称或更短的用途。");
    // These pointers belong to the rows now in the list; showMatches empties this vector whenever
    // it removes the rows.
    for (GtkWidget* handoff : self->members->rowHandoffs) {
        gtk_widget_set_sensitive(handoff, !running);
    }

    const auto& guide = *finder->guide();
    const bool saved = finder->saved()->has_value();
    const bool hasPackage = finder->package()->has_value();
    gtk_widget_set_visible(self->detailHandoff, guide.has_value());
    gtk_widget_set_sensitive(self->detailHandoff, !running);
    // A finished install wins over the package it came from: with both present, the success panel
    // shows and the package panel is hidden.
    gtk_widget_set_visible(self->successPanel, saved);
    gtk_widget_set_visible(self->packagePanel, !saved && hasPackage);
    const bool unsupported = finder->unsupported();
    gtk_widget_set_sensitive(self->installButton, !unsupported && !running);
    const std::string& host = *finder->host();
    // An unsupported resource replaces the folder hint altogether. Otherwise the generic host gets
    // a general wording, while another host names its recommended folder below the home folder:
    // "a/skills" reads "~/a/skills".
    setText(self->hostHint, unsupported ? "该资源不支持当前应用，请改选其他应用。"
                                        : "请选择 " +
                                              (host == "generic" ? std::string("宿主的 skills")
                                                                 : "~/" + finder->recommended()) +
                                              " 文件夹。只复制文件，不运行脚本，不覆盖同名目录。");

    gtk_widget_set_visible(self->progressRow, running);
    setText(self->progressLabel, *finder->progress());
    gtk_accessible_update_property(GTK_ACCESSIBLE(self->progressRow), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   finder->progress()->c_str(), -1);
    const auto& error = *finder->error();
    // Compares with what the row shows at this moment, so it must come before the row is updated
    // below. The same error on a visible row does not scroll again; after the row was hidden, even
    // an equal text counts as new.
    const bool newError = error && (!gtk_widget_get_visible(self->errorRow) ||
                                    *error != gtk_label_get_text(GTK_LABEL(self->errorLabel)));
    gtk_widget_set_visible(self->errorRow, error.has_value());
    setText(self->errorLabel, error.value_or(""));
    if (newError) {
        bringIntoSight(self->errorRow);
    }
    // With a package at hand neither button is offered, as both would start the preparation over.
    // Skipping hidden files also needs a present error and the model's word that it can help.
    gtk_widget_set_visible(self->retryButton, !hasPackage);
    gtk_widget_set_visible(self->skipHiddenButton,
                           error.has_value() && !hasPackage && *finder->hiddenSkippable());
    // Kept apart from the general error, so a failed hand-off and a failed search or install can
    // show side by side.
    const auto& handoffError = *finder->handoffError();
    gtk_widget_set_visible(self->handoffError, handoffError.has_value());
    setText(self->handoffError, handoffError.value_or(""));
}

void showContents(OstrelSkillFinderView* self) {
    bool shown = self->members->showContents;
    gtk_widget_set_visible(self->contents, shown);
    // The chevron and the expanded state both follow the flag, so what is seen and what a screen
    // reader says agree.
    gtk_image_set_from_icon_name(GTK_IMAGE(self->contentsSymbol),
                                 ostrel::Symbols::icon(shown ? "chevron.down" : "chevron.right").data());
    gtk_accessible_update_state(GTK_ACCESSIBLE(self->contentsToggle), GTK_ACCESSIBLE_STATE_EXPANDED, shown,
                                -1);
}

void showField(OstrelSkillFinderView* self, const std::string& query) {
    // An edit by the user comes back here through the model with the same text. Writing it again
    // would reset the cursor in the middle of typing, so the field is left alone unless the texts
    // differ.
    if (gtk_editable_get_text(GTK_EDITABLE(self->field)) != query) {
        self->members->replacing = true;
        gtk_editable_set_text(GTK_EDITABLE(self->field), query.c_str());
        self->members->replacing = false;
    }
    refresh(self);
}

void showType(OstrelSkillFinderView* self, const std::string& type) {
    // Only the matching button is switched on, so the two must share a toggle group for the other
    // to go off. The flag keeps the toggles this causes from starting a new search.
    self->members->replacing = true;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(type == "skill" ? self->skillKind : self->promptKind),
                                 TRUE);
    self->members->replacing = false;
    refresh(self);
}

void showHost(OstrelSkillFinderView* self, const std::string& host) {
    auto hosts = ostrel::SkillHost::all();
    auto found = std::find_if(hosts.begin(), hosts.end(),
                              [&](const ostrel::SkillHost& entry) { return entry.id == host; });
    self->members->replacing = true;
    const auto& choices = self->members->hostChoices;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The position in SkillHost::all() is also the position of the button. A host that is not
        // in the list matches none, and all choices are switched off.
        const bool chosen = found != hosts.end() && i == static_cast<std::size_t>(found - hosts.begin());
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(choices[i]), chosen);
        // set_active emits "toggled" only on a change, so the mark is also updated here for the
        // buttons that stay as they were.
        ostrel::showChecked(GTK_TOGGLE_BUTTON(choices[i]));
    }
    self->members->replacing = false;
    refresh(self);
}

void addResultRow(OstrelSkillFinderView* self, const ostrel::CatalogResource& resource) {
    // Each row is a fresh copy of the template. The builder drops its references when this
    // function returns, so the row has to be in the list by then.
    g_autoptr(GtkBuilder) builder = gtk_builder_new_from_resource("/com/vemo/Ostrel/SkillResultRow.ui");
    auto part = [&](const char* id) { return GTK_WIDGET(gtk_builder_get_object(builder, id)); };
    const bool skill = resource.type == "skill";
    setText(part("purposeLabel"), resource.purpose());
    std::string nameLine = resource.name();
    // The repository is added when the star count has a source: "name  ·  owner/repo".
    if (resource.githubStarsSource) {
        nameLine += "  ·  " + resource.githubStarsSource->repository;
    }
    setText(part("nameLine"), nameLine);
    // A Prompt hides this line and shows its purpose as the title alone.
    gtk_widget_set_visible(part("nameLine"), skill);
    setText(part("summary"), resource.content.summary.value_or(""));
    gtk_widget_set_visible(part("summary"), resource.content.summary.has_value());
    setText(part("useNote"), skill ? "可参考方法 · 运行需安装" : "可参考提示词");
    setText(part("platformNote"), resource.platformNote.value_or(""));
    // Without a text the note only holds the buttons' place; a screen reader skips it.
    gtk_accessible_update_state(GTK_ACCESSIBLE(part("platformNote")), GTK_ACCESSIBLE_STATE_HIDDEN,
                                !resource.platformNote.has_value(), -1);
    gtk_widget_set_visible(part("install"), skill);
    gtk_widget_set_visible(part("usePrompt"), !skill);

    // Every button carries what it needs, so a click never reads a list that may have changed meanwhile.
    auto attach = [&](const char* id, void (*handler)(GtkButton*, OstrelSkillFinderView*)) {
        GtkWidget* button = part(id);
        // Each button owns a separate copy of the resource, which is deleted together with the
        // button or when the data is replaced.
        g_object_set_data_full(G_OBJECT(button), "ostrel-resource", new ostrel::CatalogResource(resource),
                               [](gpointer data) { delete static_cast<ostrel::CatalogResource*>(data); });
        g_signal_connect(button, "clicked", G_CALLBACK(handler), self);
    };
    // The lambda captures nothing, so the plus sign can turn it into the plain function pointer
    // that attach expects; what it needs comes from the button and the view.
    static const auto open = +[](GtkButton* button, OstrelSkillFinderView* view) {
        auto* resource =
            static_cast<ostrel::CatalogResource*>(g_object_get_data(G_OBJECT(button), "ostrel-resource"));
        openPage(view, sitePage(*resource));
    };
    attach("purpose", open);
    attach("details", open);
    attach("usePrompt", open);
    attach(
        "handoff", +[](GtkButton* button, OstrelSkillFinderView* view) {
            auto& resource = *static_cast<ostrel::CatalogResource*>(
                g_object_get_data(G_OBJECT(button), "ostrel-resource"));
            if (SkillFinder* finder = finderOf(view)) {
                // The id and version come from the row that was clicked, but the type is the one
                // the model holds at the time of the click.
                finder->useMethod(resource.id, *finder->type(), resource.currentVersionId,
                                  view->members->target);
            }
        });
    attach(
        "install", +[](GtkButton* button, OstrelSkillFinderView* view) {
            auto& resource = *static_cast<ostrel::CatalogResource*>(
                g_object_get_data(G_OBJECT(button), "ostrel-resource"));
            // Folds the file list before the new package arrives, so that one left open for an
            // earlier resource does not open by itself for this one.
            view->members->showContents = false;
            showContents(view);
            if (SkillFinder* finder = finderOf(view)) {
                finder->prepare(resource.id, resource.currentVersionId);
            }
        });
    // Registered so that refresh can disable it while work runs. A new row has no such state yet;
    // the refresh at the end of showMatches sets it.
    self->members->rowHandoffs.push_back(part("handoff"));
    gtk_widget_set_name(part("row"), resource.id.c_str());
    // A screen reader speaks the row by its title, then what tells it apart from its neighbours.
    std::string spoken = resource.purpose() + (skill ? " · Skill · " + resource.name() : " · Prompt");
    gtk_accessible_update_property(GTK_ACCESSIBLE(part("row")), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(),
                                   -1);
    // The title button opens the resource's page; it is named by the title it shows.
    gtk_accessible_update_property(GTK_ACCESSIBLE(part("purpose")), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   resource.purpose().c_str(), -1);
    gtk_box_append(GTK_BOX(self->resultList), part("row"));
}

void showMatches(OstrelSkillFinderView* self, const std::vector<ostrel::CatalogResource>& matches) {
    // The rows and the pointers to their buttons go together, before any new row is added; a
    // pointer left over would have refresh write to a removed widget.
    clearChildren(self->resultList);
    self->members->rowHandoffs.clear();
    for (size_t i = 0; i < matches.size(); ++i) {
        addResultRow(self, matches[i]);
        // Separators stand between rows only: three matches give two. Written as i + 1 because
        // size() - 1 would wrap around for an empty list.
        if (i + 1 < matches.size()) {
            gtk_box_append(GTK_BOX(self->resultList), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
        }
    }
    // A new list starts at its top.
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(self->results));
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_lower(adjustment));
    // Comes last, because the new hand-off buttons have to be in the vector for their state to be
    // set.
    refresh(self);
}

void showGuide(OstrelSkillFinderView* self, const std::optional<ostrel::InstallGuide>& guide) {
    // Without a guide the column is hidden and its old texts stay behind unseen; the next guide
    // overwrites them.
    gtk_widget_set_visible(self->guideColumn, guide.has_value());
    if (guide) {
        setText(self->displayName, guide->displayName);
        // Shows the first ten characters of the commit. substr returns a shorter value whole, and
        // a missing repository or commit leaves its side of the dot empty.
        setText(self->sourceLine, guide->source.repository.value_or("") + "  ·  " +
                                      guide->source.commit.value_or("").substr(0, 10));
        setText(self->securityNote, securityText(*guide));
        // A guide that needs attention says so in the warning colour, not as grey small print.
        const bool attention = guide->security.status == "attention";
        for (GtkWidget* widget : {self->securityNote, self->securitySymbol}) {
            if (attention) {
                // Both classes are set in both cases, because the same widgets serve one guide
                // after another and would otherwise keep the look of the last one.
                gtk_widget_remove_css_class(widget, "dim-label");
                gtk_widget_add_css_class(widget, "warning");
            } else {
                gtk_widget_remove_css_class(widget, "warning");
                gtk_widget_add_css_class(widget, "dim-label");
            }
        }
        auto link = githubFolder(*guide);
        gtk_widget_set_visible(self->githubLink, link.has_value());
        // The address is emptied when there is none, so the hidden button does not keep the link
        // of the previous guide.
        gtk_link_button_set_uri(GTK_LINK_BUTTON(self->githubLink), link.value_or("").c_str());
    }
    refresh(self);
}

void showPackage(OstrelSkillFinderView* self, const std::optional<ostrel::SkillPackage>& package) {
    // When the package goes away the texts are left as they are, since refresh hides the panel
    // around them.
    if (package) {
        setText(self->contentsLabel,
                std::to_string(package->files.size()) + " 个文件  ·  查看清单和 SKILL.md");
        setText(self->contentsText, contentsText(*package));
    }
    refresh(self);
}

void showScan(OstrelSkillFinderView* self, const std::optional<ostrel::ContentScan>& scan) {
    clearChildren(self->scanLines);
    // No scan and a scan without findings look the same: the lines and the expander are hidden.
    // Their visibility depends on the scan alone, so this function does not call refresh.
    const bool found = scan && !scan->clean();
    gtk_widget_set_visible(self->scanLines, found);
    gtk_widget_set_visible(self->scanAll, found);
    if (!found) {
        return;
    }
    for (const auto& line : scan->summary()) {
        GtkWidget* label = gtk_label_new(line.text.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        // Making a label selectable also makes it focusable, so focus is taken away after this
        // call; the lines then add no Tab stops.
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        gtk_widget_set_focusable(label, FALSE);
        gtk_widget_set_can_focus(label, FALSE);
        gtk_widget_add_css_class(label, "warning");
        gtk_widget_add_css_class(label, "ostrel-callout");
        gtk_box_append(GTK_BOX(self->scanLines), label);
    }
    std::string all;
    for (const auto& finding : scan->findings) {
        if (finding.kind != ostrel::ContentScan::Kind::script) { // all named on their summary line
            all += finding.text() + "\n";
        }
    }
    // The total of what the scan left out goes on a line of its own after the listed findings.
    if (scan->omitted() > 0) {
        all += "另有 " + std::to_string(scan->omitted()) + " 处未列出。\n";
    }
    // Every entry ends in a line break, and the last one would show as an empty line. The test is
    // needed because pop_back on an empty string is undefined.
    if (!all.empty()) {
        all.pop_back();
    }
    setText(self->scanAllText, all);
    // A new scan starts folded, even if the list of the previous one was open.
    gtk_expander_set_expanded(GTK_EXPANDER(self->scanAll), FALSE);
}

// A weak reference that the answer of an asynchronous call holds: the view may be gone by then.
std::shared_ptr<GWeakRef> weakly(gpointer object) {
    // A GWeakRef must stay at one address while it is in use and be cleared before its memory is
    // freed. The shared pointer sees to both, and lets the callbacks that hold it be copied.
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, object);
    return std::shared_ptr<GWeakRef>(weak, [](GWeakRef* ref) {
        g_weak_ref_clear(ref);
        g_free(ref);
    });
}

// Shows `folder` in the file manager; when none answers, `note` says so under the button that was clicked.
void revealWithNote(OstrelSkillFinderView* self, const std::filesystem::path& folder, GtkWidget* note) {
    // Takes away the note of an earlier attempt, so that a note on screen belongs to the latest
    // click.
    gtk_widget_set_visible(note, FALSE);
    self->members->reveal(folder, [note = weakly(note)] {
        // The row may have been rebuilt before the answer comes, and then this is null and nothing
        // happens. Otherwise it is a strong reference, which has to be released after use.
        if (auto* shown = static_cast<GtkWidget*>(g_weak_ref_get(note.get()))) {
            gtk_label_set_text(GTK_LABEL(shown), "没有文件管理器响应。请按上面的路径打开这个文件夹。");
            gtk_widget_set_visible(shown, TRUE);
            g_object_unref(shown);
        }
    });
}

void onRevealRecorded(GtkButton* button, OstrelSkillFinderView* self) {
    auto* folder = static_cast<std::filesystem::path*>(g_object_get_data(G_OBJECT(button), "ostrel-folder"));
    // Walks the layout made in showInstallations: the button's parent is the line, and the line's
    // next sibling is the note. Changing the order or nesting there breaks this lookup.
    revealWithNote(self, *folder, gtk_widget_get_next_sibling(gtk_widget_get_parent(GTK_WIDGET(button))));
}

// The records of earlier installs of this resource. The one just made is left to the success panel, which
// says the same with its own button.
void showInstallations(OstrelSkillFinderView* self, const std::vector<ostrel::InstallRecord>& records) {
    clearChildren(self->installations);
    // Reads the finder without a null check, so it may run only while the view is bound; its
    // callers are the model's watches and showSaved.
    const auto& saved = *finderOf(self)->saved();
    auto home = ostrel::SkillHost::homeFolder();
    bool any = false;
    for (const auto& record : records) {
        // Matched by folder: with A and B recorded and B just saved, only A gets a row.
        if (saved && record.folder == *saved) {
            continue;
        }
        any = true;
        GtkWidget* line = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget* label = gtk_label_new(record.installedText(home).c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        // Paths often have no spaces to break at, so a line may also break inside a word.
        gtk_label_set_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        gtk_widget_set_focusable(label, FALSE);
        gtk_widget_set_can_focus(label, FALSE);
        gtk_widget_set_hexpand(label, TRUE);
        gtk_widget_add_css_class(label, "ostrel-callout");
        GtkWidget* reveal = gtk_button_new_with_label("在文件管理器中显示");
        gtk_widget_set_valign(reveal, GTK_ALIGN_CENTER);
        gtk_widget_add_css_class(reveal, "flat");
        // The button keeps its own copy of the folder, so the click does not depend on the list of
        // records, which may have changed since.
        g_object_set_data_full(G_OBJECT(reveal), "ostrel-folder", new std::filesystem::path(record.folder),
                               [](gpointer data) { delete static_cast<std::filesystem::path*>(data); });
        g_signal_connect(reveal, "clicked", G_CALLBACK(onRevealRecorded), self);
        gtk_box_append(GTK_BOX(line), label);
        gtk_box_append(GTK_BOX(line), reveal);
        GtkWidget* note = gtk_label_new(nullptr);
        gtk_label_set_xalign(GTK_LABEL(note), 0);
        gtk_label_set_wrap(GTK_LABEL(note), TRUE);
        gtk_widget_add_css_class(note, "warning");
        gtk_widget_add_css_class(note, "ostrel-callout");
        gtk_widget_set_visible(note, FALSE);
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        // The note has to come directly after the line, as onRevealRecorded finds it by that
        // place.
        gtk_box_append(GTK_BOX(row), line);
        gtk_box_append(GTK_BOX(row), note);
        gtk_box_append(GTK_BOX(self->installations), row);
    }
    // Tests what was added rather than the records, so the box also hides when the only record is
    // the install just made.
    gtk_widget_set_visible(self->installations, any);
}

void showSaved(OstrelSkillFinderView* self, const std::optional<std::filesystem::path>& saved) {
    setText(self->savedPath, saved ? saved->string() : "");
    gtk_widget_set_visible(self->revealNote, FALSE);
    // Which record is left out depends on the saved folder, so the list is rebuilt here as well.
    // Whichever of the two values changes last, the list then fits both.
    showInstallations(self, *finderOf(self)->installations());
    refresh(self);
}

void showRecordWarning(OstrelSkillFinderView* self, const std::optional<std::string>& warning) {
    // Nothing else depends on this value, so no refresh is needed.
    gtk_widget_set_visible(self->recordWarning, warning.has_value());
    setText(self->recordWarning, warning.value_or(""));
}

// Template callbacks.

void onQueryEdited(GtkEditable* field, OstrelSkillFinderView* self) {
    // A text written by showField carries the flag and stops here; without it the model's own
    // value would be sent back to the model as an edit.
    if (!self->members->replacing && finderOf(self) != nullptr) {
        finderOf(self)->setQuery(gtk_editable_get_text(field));
    }
}

void onSearch(GtkWidget*, OstrelSkillFinderView* self) {
    if (SkillFinder* finder = finderOf(self)) {
        finder->search();
    }
}

void onClear(GtkWidget*, OstrelSkillFinderView* self) {
    if (SkillFinder* finder = finderOf(self)) {
        // Set before the search, which reads the query from the model.
        finder->setQuery("");
        finder->search();
    }
    // The clear button hides once the query is empty and cannot keep the focus, so the field takes
    // it.
    gtk_widget_grab_focus(self->field);
}

void onKindToggled(GtkToggleButton* button, OstrelSkillFinderView* self) {
    ostrel::showChecked(button);
    SkillFinder* finder = finderOf(self);
    // Within a group one click emits "toggled" twice, for the button going off and for the one
    // coming on; only the second passes. The mark above is updated for both, also when the view
    // itself made the change.
    if (self->members->replacing || finder == nullptr || !gtk_toggle_button_get_active(button)) {
        return;
    }
    finder->setType(GTK_WIDGET(button) == self->skillKind ? "skill" : "prompt");
    // With a resource open the type changes without a search, so the detail pane is not disturbed
    // by new results.
    if (!finder->selected()->has_value()) {
        finder->search();
    }
}

void onHostPicked(GtkToggleButton* choice, OstrelSkillFinderView* self) {
    ostrel::showChecked(choice);
    const auto& choices = self->members->hostChoices;
    // A button that is not in the list gives an index equal to the number of choices, which the
    // range check below turns away.
    const auto index = static_cast<std::size_t>(
        std::find(choices.begin(), choices.end(), GTK_WIDGET(choice)) - choices.begin());
    auto hosts = ostrel::SkillHost::all();
    if (!self->members->replacing && gtk_toggle_button_get_active(choice) && finderOf(self) != nullptr &&
        index < hosts.size()) {
        finderOf(self)->setHost(hosts[index].id);
    }
}

void onBack(GtkWidget*, OstrelSkillFinderView* self) {
    if (SkillFinder* finder = finderOf(self)) {
        // The selection is dropped first, so that the search pane is back before its field takes
        // the focus.
        finder->resetDetail();
    }
    gtk_widget_grab_focus(self->field);
}

void onDetailHandoff(GtkWidget*, OstrelSkillFinderView* self) {
    SkillFinder* finder = finderOf(self);
    if (finder != nullptr && finder->guide()->has_value()) {
        const auto& guide = **finder->guide();
        // Takes the id and version from the loaded guide, so the hand-off matches what is on
        // screen. The type is fixed, because install guides belong to Skills.
        finder->useMethod(guide.id, "skill", guide.versionId, self->members->target);
    }
}

void onGuideLink(GtkWidget*, OstrelSkillFinderView* self) {
    SkillFinder* finder = finderOf(self);
    if (finder != nullptr && finder->selected()->has_value()) {
        // The first star reads the model's value and the second the optional inside it, so "abc"
        // opens "/community/skills/abc?section=usage".
        openPage(self, "/community/skills/" + **finder->selected() + "?section=usage");
    }
}

void onToggleContents(GtkWidget*, OstrelSkillFinderView* self) {
    self->members->showContents = !self->members->showContents;
    showContents(self);
}

void onInstall(GtkWidget*, OstrelSkillFinderView* self) {
    SkillFinder* finder = finderOf(self);
    if (finder == nullptr) {
        return;
    }
    // An empty answer means there is nothing to ask a folder for, and no dialog opens.
    auto request = finder->folderRequest();
    if (!request) {
        return;
    }
    auto* window = GTK_WINDOW(gtk_widget_get_root(GTK_WIDGET(self)));
    // The answer may come after the view or its model is gone: it goes through a weak reference to the
    // view, and the model itself ignores an answer to a question that no longer stands.
    auto owner = weakly(self);
    // The request is copied into the callback and handed back with the picked folder, so the model
    // can tell which question the answer belongs to even if the selection changed while the dialog
    // was open.
    self->members->chooser->choose(
        window, *request, [owner, request = *request](const std::filesystem::path& picked) {
            auto* view = static_cast<OstrelSkillFinderView*>(g_weak_ref_get(owner.get()));
            if (view == nullptr) {
                return;
            }
            if (SkillFinder* finder = finderOf(view)) {
                finder->folderChosen(request, picked);
            }
            // Releases the strong reference that g_weak_ref_get returned; it kept the view alive
            // during the call above.
            g_object_unref(view);
        });
}

void onRevealSaved(GtkWidget*, OstrelSkillFinderView* self) {
    SkillFinder* finder = finderOf(self);
    if (finder != nullptr && finder->saved()->has_value()) {
        revealWithNote(self, **finder->saved(), self->revealNote);
    }
}

// Offered only when every objection was a hidden regular file: prepares the Skill again without them.
void onSkipHidden(GtkWidget*, OstrelSkillFinderView* self) {
    if (SkillFinder* finder = finderOf(self)) {
        finder->prepareSkippingHidden();
    }
}

void onRetry(GtkWidget*, OstrelSkillFinderView* self) {
    SkillFinder* finder = finderOf(self);
    if (finder == nullptr) {
        return;
    }
    // Repeats the step that fits the open pane: with a resource selected its preparation, with the
    // same version as before, and otherwise the search.
    if (finder->selected()->has_value()) {
        finder->prepare(**finder->selected(), finder->version());
    } else {
        finder->search();
    }
}

void onChip(GtkButton* chip, OstrelSkillFinderView* self) {
    if (SkillFinder* finder = finderOf(self)) {
        // The chip's label is the query itself, so a new entry in the ideas list needs no further
        // code.
        finder->setQuery(gtk_button_get_label(chip));
        finder->search();
    }
}

} // namespace

static void ostrel_skill_finder_view_class_init(OstrelSkillFinderViewClass* klass) {
    // Registers the resources before the template below is looked up among them.
    ostrel::UiResources::ensure();
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/SkillFinderView.ui");
// Binds by the field's own name, so the id in the template must be spelled exactly like the
// member; renaming one means renaming the other.
#define CHILD(name) gtk_widget_class_bind_template_child(widget, OstrelSkillFinderView, name)
    CHILD(searchPane);
    CHILD(searchSymbol);
    CHILD(field);
    CHILD(clearButton);
    CHILD(searchButton);
    CHILD(skillKind);
    CHILD(promptKind);
    CHILD(kindCaption);
    CHILD(suggestions);
    CHILD(chips);
    CHILD(results);
    CHILD(resultList);
    CHILD(noResults);
    CHILD(detailPane);
    CHILD(backButton);
    CHILD(backSymbol);
    CHILD(detailHandoff);
    CHILD(guideLink);
    CHILD(guideColumn);
    CHILD(displayName);
    CHILD(sourceLine);
    CHILD(githubLink);
    CHILD(installations);
    CHILD(successPanel);
    CHILD(successSymbol);
    CHILD(savedPath);
    CHILD(recordWarning);
    CHILD(revealButton);
    CHILD(revealNote);
    CHILD(packagePanel);
    CHILD(contentsToggle);
    CHILD(contentsSymbol);
    CHILD(contentsLabel);
    CHILD(contents);
    CHILD(contentsText);
    CHILD(securitySymbol);
    CHILD(securityNote);
    CHILD(scanLines);
    CHILD(scanAll);
    CHILD(scanAllText);
    CHILD(hostPicker);
    CHILD(hostHint);
    CHILD(installButton);
    CHILD(progressRow);
    CHILD(progressLabel);
    CHILD(errorRow);
    CHILD(errorLabel);
    CHILD(retryButton);
    CHILD(skipHiddenButton);
    CHILD(handoffError);
#undef CHILD
    // The template finds these handlers by function name. onHostPicked, onChip and
    // onRevealRecorded are not listed because their buttons are made in code and connected there.
    gtk_widget_class_bind_template_callback(widget, onQueryEdited);
    gtk_widget_class_bind_template_callback(widget, onSearch);
    gtk_widget_class_bind_template_callback(widget, onClear);
    gtk_widget_class_bind_template_callback(widget, onKindToggled);
    gtk_widget_class_bind_template_callback(widget, onBack);
    gtk_widget_class_bind_template_callback(widget, onDetailHandoff);
    gtk_widget_class_bind_template_callback(widget, onGuideLink);
    gtk_widget_class_bind_template_callback(widget, onToggleContents);
    gtk_widget_class_bind_template_callback(widget, onInstall);
    gtk_widget_class_bind_template_callback(widget, onRevealSaved);
    gtk_widget_class_bind_template_callback(widget, onRetry);
    gtk_widget_class_bind_template_callback(widget, onSkipHidden);
}

static void ostrel_skill_finder_view_init(OstrelSkillFinderView* self) {
    // Comes before the template, since a signal during its construction could already reach a
    // handler that reads the members.
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
    using ostrel::Symbols;
    gtk_image_set_from_icon_name(GTK_IMAGE(self->searchSymbol), Symbols::icon("magnifyingglass").data());
    gtk_button_set_icon_name(GTK_BUTTON(self->clearButton), Symbols::icon("xmark.circle.fill").data());
    gtk_image_set_from_icon_name(GTK_IMAGE(self->backSymbol), Symbols::icon("chevron.left").data());
    gtk_image_set_from_icon_name(GTK_IMAGE(self->successSymbol),
                                 Symbols::icon("checkmark.circle.fill").data());
    gtk_image_set_from_icon_name(GTK_IMAGE(self->securitySymbol),
                                 Symbols::icon("exclamationmark.shield").data());

    GtkToggleButton* first = nullptr;
    for (const auto& host : ostrel::SkillHost::all()) {
        GtkWidget* choice = ostrel::newChoiceButton(host.label);
        // The first choice gets a null group and the later ones join it, so switching one host on
        // switches the others off.
        gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(choice), first);
        first = first != nullptr ? first : GTK_TOGGLE_BUTTON(choice);
        g_signal_connect(choice, "toggled", G_CALLBACK(onHostPicked), self);
        gtk_box_append(GTK_BOX(self->hostPicker), choice);
        // Added in the order of SkillHost::all(); showHost and onHostPicked translate between host
        // and button by this index alone.
        self->members->hostChoices.push_back(choice);
    }

    for (const char* idea : ideas) {
        GtkWidget* chip = gtk_button_new_with_label(idea);
        g_signal_connect(chip, "clicked", G_CALLBACK(onChip), self);
        gtk_flow_box_append(GTK_FLOW_BOX(self->chips), chip);
    }
    ostrel::showChecked(GTK_TOGGLE_BUTTON(self->skillKind));
    ostrel::showChecked(GTK_TOGGLE_BUTTON(self->promptKind));
    // Done while the boxes are still empty, because the keeper has to be there before GTK first
    // asks for their request mode.
    for (GtkWidget* box : {self->resultList, self->installations, self->scanLines}) {
        keepHeightForWidth(box);
    }
    showContents(self);
    // refresh returns early while no model is bound, so these parts are hidden by hand to give an
    // unbound view a sensible look.
    gtk_widget_set_visible(self->detailPane, FALSE);
    gtk_widget_set_visible(self->progressRow, FALSE);
    gtk_widget_set_visible(self->errorRow, FALSE);
    gtk_widget_set_visible(self->handoffError, FALSE);
}

GtkWidget* ostrel_skill_finder_view_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_SKILL_FINDER_VIEW, nullptr));
}

void ostrel_skill_finder_view_bind(OstrelSkillFinderView* self, ostrel::SkillFinder& finder,
                                   std::weak_ptr<ostrel::MethodTarget> target) {
    auto& members = *self->members;
    // Ends the watches on an earlier model before the pointer changes, so no callback of the old
    // model runs against the new one.
    members.subscriptions.clear();
    // Set before the watches are made, because their callbacks reach the model through finderOf.
    members.finder = &finder;
    members.target = std::move(target);
    auto& subscriptions = members.subscriptions;
    // Takes a value of any type and ignores it, as refresh reads the model itself; one lambda
    // therefore serves all the plain watches at the end.
    auto redraw = [self](const auto&) { refresh(self); };
    subscriptions.push_back(
        finder.query().watch([self](const std::string& query) { showField(self, query); }));
    subscriptions.push_back(finder.type().watch([self](const std::string& type) { showType(self, type); }));
    subscriptions.push_back(finder.host().watch([self](const std::string& host) { showHost(self, host); }));
    subscriptions.push_back(finder.matches().watch(
        [self](const std::vector<ostrel::CatalogResource>& matches) { showMatches(self, matches); }));
    subscriptions.push_back(finder.guide().watch(
        [self](const std::optional<ostrel::InstallGuide>& guide) { showGuide(self, guide); }));
    subscriptions.push_back(finder.scan().watch(
        [self](const std::optional<ostrel::ContentScan>& scan) { showScan(self, scan); }));
    subscriptions.push_back(finder.package().watch(
        [self](const std::optional<ostrel::SkillPackage>& package) { showPackage(self, package); }));
    subscriptions.push_back(finder.installations().watch(
        [self](const std::vector<ostrel::InstallRecord>& records) { showInstallations(self, records); }));
    subscriptions.push_back(finder.saved().watch(
        [self](const std::optional<std::filesystem::path>& saved) { showSaved(self, saved); }));
    subscriptions.push_back(finder.recordWarning().watch(
        [self](const std::optional<std::string>& warning) { showRecordWarning(self, warning); }));
    // The values from here on have no show function of their own; they matter only in combination,
    // which is what refresh works out.
    subscriptions.push_back(finder.submitted().watch(redraw));
    subscriptions.push_back(finder.selected().watch(redraw));
    subscriptions.push_back(finder.progress().watch(redraw));
    subscriptions.push_back(finder.error().watch(redraw));
    subscriptions.push_back(finder.hiddenSkippable().watch(redraw));
    subscriptions.push_back(finder.handoffError().watch(redraw));
}

void ostrel_skill_finder_view_bind_session(OstrelSkillFinderView* self,
                                           const std::shared_ptr<ostrel::Workspace>& session) {
    // A session without a finder leaves the view as it was. The finder is passed by reference and
    // the session only as a weak pointer, so the view keeps neither alive.
    if (SkillFinder* finder = session->skillFinder()) {
        ostrel_skill_finder_view_bind(self, *finder, std::weak_ptr<ostrel::MethodTarget>(session));
    }
}

void ostrel_skill_finder_view_set_chooser(OstrelSkillFinderView* self,
                                          std::shared_ptr<ostrel::FolderChooser> chooser) {
    // Takes effect from the next install click; the pointer is used without a null check there, so
    // it must not be empty.
    self->members->chooser = std::move(chooser);
}

void ostrel_skill_finder_view_set_reveal(OstrelSkillFinderView* self, ostrel::RevealFile reveal) {
    self->members->reveal = std::move(reveal);
}

void ostrel_skill_finder_view_focus(OstrelSkillFinderView* self) {
    SkillFinder* finder = finderOf(self);
    // With a resource open the search field is out of view, so the focus is left where it is. An
    // unbound view counts as searching.
    if (finder == nullptr || !finder->selected()->has_value()) {
        gtk_widget_grab_focus(self->field);
    }
}

void ostrel_skill_finder_view_hidden(OstrelSkillFinderView* self) {
    if (SkillFinder* finder = finderOf(self)) {
        // Hiding the view passes a cancel to the model but keeps the binding, so the view can be
        // shown again without another bind.
        finder->cancel();
    }
}
