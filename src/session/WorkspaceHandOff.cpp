// The method hand-off of a browsing session: from the skill finder into the chat draft of this window.
#include "catalog/CatalogError.h"
#include "session/MethodInsertion.h"
#include "session/Workspace.h"

namespace ostrel {
namespace {

// On another origin this yields an empty string, which useReference() treats like a conversation
// that has not loaded yet.
constexpr const char* chatContext = "return location.origin===originURL ? window.vemoMethodContext?.() : ''";

Result<void> refuse(const char* sentence) {
    return fail(CatalogError(sentence).toFailure());
}

} // namespace

// Each path calls done once. On the chat page the insertion is bound to the context the page
// returns; from elsewhere the window goes there first and the insertion starts unbound. Success
// means that the request was handled, not that the text is already in the draft.
void Workspace::useReference(const SkillCatalog::Reference& reference, const std::string& goal,
                             std::function<void(Result<void>)> done) {
    auto page = web_->page();
    if (closed_ || !page || !site_.owns(*page) || panel() != Panel::skills) {
        done(refuse("请在奥屿内打开资源后再试。"));
        return;
    }
    std::int64_t generation = generation_;
    Url remembered = *page;
    // Whether the window still shows what it showed when the hand-off began.
    auto unchanged = [generation, remembered](const Workspace& self) {
        // The page answers later, and meanwhile the user may navigate or close the panel. A
        // sign-out that raises the generation from 4 to 5 also makes this false, even if the
        // address is the same.
        return !self.closed_ && self.generation_ == generation && self.web_->page() == remembered &&
               self.panel() == Panel::skills;
    };

    // Covers "/community" and paths below "/community/ai" too. Nothing navigates in this branch,
    // so unsaved input is no obstacle here.
    if (Destination::selected(page->path()) == Destination::ai) {
        web_->evaluate(chatContext, {{"originURL", site_.serializedOrigin()}}, WebEngine::World::desktop,
                       [weak = weak_from_this(), unchanged, reference, goal,
                        done = std::move(done)](WebEngine::Evaluation context) {
                           auto self = weak.lock();
                           if (!self) {
                               done(fail(Failure::cancelled()));
                               return;
                           }
                           if (!context) {
                               done(fail(Failure::transport(context.error())));
                               return;
                           }
                           if (!*context || (*context)->empty()) {
                               done(refuse("请等待当前对话载入后再试。"));
                               return;
                           }
                           if (unchanged(*self)) {
                               // Must follow the unchanged() test, which requires the skills panel
                               // to be open still.
                               self->closePanelOntoPage();
                               self->startInsertion(**context, goal, reference);
                           }
                           done({});
                       });
        return;
    }
    // Going to the chat page replaces the current document and would lose its input.
    if (unsaved_) {
        done(refuse("当前页面还有未保存的内容，请保存后再试。"));
        return;
    }
    go(std::string(Destination::ai.path));
    // The bound context is empty because the chat page has only been requested and cannot be asked
    // yet.
    startInsertion(std::string(), goal, reference);
    done({});
}

void Workspace::startInsertion(std::string bound, const std::string& goal,
                               const SkillCatalog::Reference& reference) {
    // Destroys the previous task before the new one is constructed; assignment alone would
    // construct the new one first, and the two would briefly coexist.
    draftTask_.reset();
    draftTask_ = std::make_unique<MethodInsertion>(weak_from_this(),
                                                   MethodInsertion::Method{
                                                       .bound = std::move(bound),
                                                       .goal = goal,
                                                       .label = reference.label,
                                                       .link = reference.link,
                                                   },
                                                   generation_, services_.scheduler);
}

bool Workspace::inserting() const {
    // A task that has ended may still be held, so the pointer alone does not answer this.
    return draftTask_ && draftTask_->running();
}

void Workspace::cancelDraft() {
    draftTask_.reset();
}

} // namespace ostrel
