// The application's web process extension. WebKitGTK tells the application neither which frame opened a
// page dialog nor which frame a request belongs to; inside the web process every frame is visible as its
// script context is made, so the rule that needs the frame lives here.
#include <string>

#include <webkit/webkit-web-process-extension.h>

#include "webkit/extension/FrameRule.h"

namespace {

// Dismissed answers, fixed for the life of the document: page scripts cannot restore the originals. No
// window opens either, and printing through the editing command is as unsupported as it is refused.
constexpr const char* dismissDialogs = R"((() => {
  const answers = { alert: () => undefined, confirm: () => false, prompt: () => null, print: () => undefined,
                    open: () => null };
  for (const name of Object.keys(answers))
    Object.defineProperty(window, name, { value: answers[name], writable: false, configurable: false });
  const apply = Reflect.apply;
  const text = String;
  const lower = String.prototype.toLowerCase;
  const isPrint = (command) => apply(lower, text(command), []) === 'print';
  for (const name of ['execCommand', 'queryCommandSupported', 'queryCommandEnabled']) {
    const original = Document.prototype[name];
    Object.defineProperty(Document.prototype, name, { writable: false, configurable: false,
      value: { [name](command) { return isPrint(command) ? false : apply(original, this, arguments); } }[name] });
  }
})();)";

// A link or a form of this frame loads this frame only. Another window, the top page, a saved file or an
// address for the desktop (mail and other schemes) are the site's pages' to ask for: the web view is not
// told which frame started a navigation, and a frame can leave the Referer out. What the rule relies on
// is taken before any page script runs.
constexpr const char* keepNavigationsInTheFrame = R"((() => {
  const apply = Reflect.apply;
  const text = String;
  const lower = String.prototype.toLowerCase;
  const pathOf = Event.prototype.composedPath;
  const prevent = Event.prototype.preventDefault;
  const listen = EventTarget.prototype.addEventListener;
  const matches = Element.prototype.matches;
  const hasAttribute = Element.prototype.hasAttribute;
  const getAttribute = Element.prototype.getAttribute;
  const find = Document.prototype.querySelector;
  const baseOf = Object.getOwnPropertyDescriptor(Node.prototype, 'baseURI').get;
  const protocolOf = Object.getOwnPropertyDescriptor(URL.prototype, 'protocol').get;
  const submitterOf = Object.getOwnPropertyDescriptor(SubmitEvent.prototype, 'submitter').get;
  const submitForm = HTMLFormElement.prototype.submit;
  const kindOf = Object.getOwnPropertyDescriptor(Node.prototype, 'nodeType').get;
  const Address = URL;
  const doc = document;
  const webSchemes = { 'http:': true, 'https:': true, 'about:': true, 'blob:': true, 'data:': true,
                       'javascript:': true };
  const attribute = (element, name) => element !== null && apply(hasAttribute, element, [name])
                                           ? text(apply(getAttribute, element, [name])) : null;
  const leavesTheFrame = (target) => {
    if (target === null) target = attribute(apply(find, doc, ['base[target]']), 'target') ?? '';
    target = apply(lower, target, []);
    return target !== '' && target !== '_self';
  };
  const isLink = (node) => {
    try {
      return apply(kindOf, node, []) === 1 && apply(matches, node, ['a[href], area[href]']);
    } catch (e) {
      return false;
    }
  };
  const leaves = (link) => {
    if (apply(hasAttribute, link, ['download']) || leavesTheFrame(attribute(link, 'target'))) return true;
    try {
      const protocol = apply(protocolOf, new Address(attribute(link, 'href') ?? '', apply(baseOf, doc, [])), []);
      return webSchemes[protocol] !== true;
    } catch (e) {
      return true;
    }
  };
  const onClick = (event) => {
    try {
      const path = apply(pathOf, event, []);
      for (let i = 0; i < path.length; ++i) {
        const node = path[i];
        if (isLink(node)) {
          if (leaves(node)) apply(prevent, event, []);
          return;
        }
      }
    } catch (e) {
      apply(prevent, event, []);
    }
  };
  apply(listen, window, ['click', onClick, true]);
  // A closed shadow root hides its links from the window; the file chooser rule wraps this again.
  const attach = Element.prototype.attachShadow;
  Object.defineProperty(Element.prototype, 'attachShadow', { writable: false, configurable: true,
    value: function attachShadow(init) {
      const root = apply(attach, this, [init]);
      apply(listen, root, ['click', onClick, true]);
      return root;
    } });
  const targetOf = Object.getOwnPropertyDescriptor(Event.prototype, 'target').get;
  const formLeaves = (form, submitter) =>
    leavesTheFrame(attribute(submitter, 'formtarget') ?? attribute(form, 'target'));
  apply(listen, window, ['submit', (event) => {
    try {
      if (formLeaves(apply(targetOf, event, []), apply(submitterOf, event, []))) apply(prevent, event, []);
    } catch (e) {
      apply(prevent, event, []);
    }
  }, true]);
  Object.defineProperty(HTMLFormElement.prototype, 'submit', { writable: false, configurable: false,
    value: function submit() { if (!formLeaves(this, null)) apply(submitForm, this, []); } });
})();)";

// No file chooser either: a click (a person's, a label's or a script's) on a file input does nothing and
// showPicker() opens nothing. The listener comes first of all, at the window in the capture phase; page
// scripts cannot remove it, and what it relies on is taken before they run. A closed shadow root hides
// its inputs from the window, so every shadow root made by script gets the same listener.
constexpr const char* refuseFileChoosers = R"((() => {
  const apply = Reflect.apply;
  const typeOf = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'type').get;
  const pathOf = Event.prototype.composedPath;
  const prevent = Event.prototype.preventDefault;
  const listen = EventTarget.prototype.addEventListener;
  const attach = Element.prototype.attachShadow;
  const refuse = (event) => {
    try {
      if (apply(typeOf, apply(pathOf, event, [])[0], []) === 'file') apply(prevent, event, []);
    } catch (e) {}
  };
  apply(listen, window, ['click', refuse, true]);
  const fixed = (value) => ({ value, writable: false, configurable: false });
  Object.defineProperty(HTMLInputElement.prototype, 'showPicker', fixed(function showPicker() {}));
  Object.defineProperty(Element.prototype, 'attachShadow', fixed(function attachShadow(init) {
    const root = apply(attach, this, [init]);
    apply(listen, root, ['click', refuse, true]);
    return root;
  }));
})();)";

constexpr const char* describeOrigin = "[String(location.origin), String(location.hostname)]";

// The site's serialized origin, given by the application when the process starts.
std::string siteOrigin; // NOLINT: set once by the initializer, read on the web process's main thread

struct FrameOrigin {
    std::string origin;
    std::string host;
};

// What the frame's own document says about its origin; empty when its context cannot be read.
FrameOrigin originOf(WebKitFrame* frame, WebKitScriptWorld* world) {
    FrameOrigin result;
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (context == nullptr) {
        return result;
    }
    g_autoptr(JSCValue) value = jsc_context_evaluate(context, describeOrigin, -1);
    if (value == nullptr || !jsc_value_is_array(value)) {
        return result;
    }
    g_autoptr(JSCValue) origin = jsc_value_object_get_property_at_index(value, 0);
    g_autoptr(JSCValue) host = jsc_value_object_get_property_at_index(value, 1);
    g_autofree char* originText = jsc_value_to_string(origin);
    g_autofree char* hostText = jsc_value_to_string(host);
    result.origin = originText != nullptr ? originText : "";
    result.host = hostText != nullptr ? hostText : "";
    return result;
}

// The origin of the page's address, spelled as `location.origin` spells it. A main frame without an
// address of its own (about:blank, data:) has none, so no frame inside it keeps its dialogs.
FrameOrigin originOf(WebKitWebPage* page) {
    FrameOrigin result;
    const char* uri = webkit_web_page_get_uri(page);
    g_autoptr(GUri) parsed = uri != nullptr ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
    if (parsed == nullptr || g_uri_get_host(parsed) == nullptr) {
        return result;
    }
    g_autofree char* scheme = g_ascii_strdown(g_uri_get_scheme(parsed), -1);
    g_autofree char* host = g_ascii_strdown(g_uri_get_host(parsed), -1);
    int port = g_uri_get_port(parsed);
    bool defaultPort = port == -1 || (port == 443 && g_str_equal(scheme, "https")) ||
                       (port == 80 && g_str_equal(scheme, "http"));
    result.host = host;
    result.origin = std::string(scheme) + "://" + host + (defaultPort ? "" : ":" + std::to_string(port));
    return result;
}

void onWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (webkit_frame_is_main_frame(frame)) {
        return;
    }
    FrameOrigin top = originOf(page);
    FrameOrigin own = originOf(frame, world);
    if (ostrel::frames::keepsDialogs(siteOrigin, {top.origin, top.host}, {own.origin, own.host})) {
        return;
    }
    g_autoptr(JSCContext) context = webkit_frame_get_js_context_for_script_world(frame, world);
    if (context != nullptr) {
        g_autoptr(JSCValue) dismissed = jsc_context_evaluate(context, dismissDialogs, -1);
        // Before the file chooser rule, which wraps the shadow roots this rule listens to.
        g_autoptr(JSCValue) kept = jsc_context_evaluate(context, keepNavigationsInTheFrame, -1);
        g_autoptr(JSCValue) refused = jsc_context_evaluate(context, refuseFileChoosers, -1);
    }
}

} // namespace

extern "C" G_MODULE_EXPORT void
webkit_web_process_extension_initialize_with_user_data(WebKitWebProcessExtension*, const GVariant* data) {
    if (data != nullptr && g_variant_is_of_type(const_cast<GVariant*>(data), G_VARIANT_TYPE_STRING)) {
        siteOrigin = g_variant_get_string(const_cast<GVariant*>(data), nullptr);
    }
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(onWindowObjectCleared), nullptr);
}
