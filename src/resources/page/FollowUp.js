// FollowUp.js: the chat draft functions of the method hand-off. A method goes into the draft of the
// page's chat once the chat is ready; the answer is one of the words the window knows.
(() => {
  "use strict";
  let composing = false;
  document.addEventListener("compositionstart", () => (composing = true), true);
  document.addEventListener("compositionend", () => (composing = false), true);

  const dom = window.ostrelDesktop.dom;
  const chat = () => dom.query("[data-vemo-chat]");

  window.vemoMethodContext = () => {
    const element = chat();
    if (!element || dom.attribute(element, "data-vemo-chat-state") !== "ready") return "";
    return dom.attribute(element, "data-vemo-chat-id") || "";
  };

  window.vemoMethodInsert = (bound, goal, label, link) => {
    const element = chat();
    const draft = element && dom.within(element, "[data-vemo-chat-draft]");
    const id = element && dom.attribute(element, "data-vemo-chat-id");
    const state = element && dom.attribute(element, "data-vemo-chat-state");
    if (!draft || !id || state === "loading") return "waiting";
    if (bound && bound !== id) return "changed";
    if (state === "generating" || composing) return "busy";
    const text = draft.value;
    if (text.includes(link)) return "exists";
    const previous = dom.attribute(draft, "data-vemo-method");
    if (previous && text.includes(previous)) return "conflict";
    // The label is the catalogue's own line, "参考方法：" included.
    const block = (goal ? goal + "\n" : "") + label + "\n" + link;
    const next = text.trim() ? text.replace(/\s+$/, "") + "\n\n" + block : block;
    if (draft.maxLength > 0 && next.length > draft.maxLength) return "limit";
    draft.value = next;
    draft.setAttribute("data-vemo-method", link);
    draft.dispatchEvent(new Event("input", { bubbles: true }));
    draft.focus();
    return "ready";
  };
})();
