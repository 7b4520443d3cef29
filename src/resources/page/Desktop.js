// The start of the adapter script, run at document start of every main-frame document in the desktop
// world. It evaluates to a function that the assembled script calls with the site origin, the style text
// and the density and theme preferences. On site pages it adds the styles, answers applyDesktop(mode) and
// reports the page's state to the window (see docs/page-contract.md).
(function (origin, style, density, theme) {
  "use strict";
  if (window.ostrelDesktop || location.origin !== origin) return;

  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.desktopStatus;
  const root = document.documentElement;

  // The document's and elements' own lookups, taken before the page is parsed: an element named after
  // one (<form name="querySelector">) replaces it on `document` or on its form in every world.
  const apply = Reflect.apply;
  const documentQuery = Document.prototype.querySelector;
  const documentQueryAll = Document.prototype.querySelectorAll;
  const elementQuery = Element.prototype.querySelector;
  const elementClosest = Element.prototype.closest;
  const elementAttribute = Element.prototype.getAttribute;
  const dom = Object.freeze({
    query: (selector) => apply(documentQuery, document, [selector]),
    queryAll: (selector) => apply(documentQueryAll, document, [selector]),
    within: (element, selector) => apply(elementQuery, element, [selector]),
    closest: (element, selector) => apply(elementClosest, element, [selector]),
    attribute: (element, name) => apply(elementAttribute, element, [name]),
  });
  const accountKey = "ostrel.desktop.account";

  function post(message) {
    try {
      if (handler) handler.postMessage(message);
    } catch (error) {
      // The window went away; nothing to tell.
    }
  }

  function applyDesktop(mode) {
    for (const name of Array.from(root.classList)) {
      if (name.startsWith("ostrel-density-")) root.classList.remove(name);
    }
    root.classList.add("ostrel-desktop");
    if (mode) root.classList.add("ostrel-density-" + String(mode).replace(/[^a-z0-9-]/gi, ""));
  }

  const sheet = document.createElement("style");
  sheet.id = "ostrel-desktop-style";
  sheet.textContent = style;
  root.appendChild(sheet);
  applyDesktop(density);

  // The account all windows of the site last saw, kept in the site's local storage so that an ordinary
  // page load in one window never looks like a change of account to another.
  function remembered() {
    try {
      const value = JSON.parse(localStorage.getItem(accountKey) || "null");
      return value && typeof value.account === "string" && Number.isSafeInteger(value.epoch) ? value : null;
    } catch (error) {
      return null;
    }
  }

  function remember(account, epoch) {
    try {
      localStorage.setItem(accountKey, JSON.stringify({ account, epoch }));
    } catch (error) {
      // Storage refused: the next load compares again.
    }
  }

  // A new, larger epoch when the signed-in account differs from the remembered one; otherwise none.
  function nextEpoch() {
    const account = root.getAttribute("data-vemo-account");
    if (account === null) return null;
    const known = remembered();
    if (!known) {
      remember(account, 1);
      return null;
    }
    if (known.account === account) return null;
    const epoch = known.epoch + 1;
    remember(account, epoch);
    return String(epoch);
  }

  function unsaved() {
    for (const field of dom.queryAll("[data-vemo-editor], [data-vemo-chat-draft]")) {
      const text = "value" in field ? field.value : field.textContent;
      const saved = dom.attribute(field, "data-vemo-saved") || "";
      if (text.trim() !== "" && text !== saved) return true;
    }
    return false;
  }

  function state() {
    const unread = dom.query("[data-vemo-unread]");
    const count = unread ? (dom.attribute(unread, "data-vemo-unread") || "").trim() : "";
    return {
      gallery: dom.query("[data-vemo-gallery][open]") ? "yes" : "no",
      draft: unsaved() ? "yes" : "no",
      badge: count === "0" ? "" : count,
    };
  }

  let sentReport = "";
  let sentOperations = null;
  let seenTheme = root.getAttribute("data-theme");
  let pending = 0;

  function flush() {
    pending = 0;
    const report = state();
    const text = JSON.stringify(report);
    const epoch = nextEpoch();
    // The first theme the page states is where it starts, not a choice of the user.
    const pageTheme = root.getAttribute("data-theme");
    const themeChanged = seenTheme !== null && pageTheme !== null && pageTheme !== seenTheme;
    if (pageTheme !== null) seenTheme = pageTheme;
    if (text !== sentReport || epoch || themeChanged) {
      sentReport = text;
      if (epoch) report.epoch = epoch;
      if (themeChanged) report.theme = pageTheme;
      post(report);
    }
    // A new epoch resets the window's page state, so the operations entry is told again after it.
    const operations = root.getAttribute("data-vemo-operations") === "yes" ? "yes" : "no";
    if (operations !== sentOperations || epoch) {
      sentOperations = operations;
      post({ intent: "operationsEntry", visible: operations });
    }
  }

  function schedule() {
    if (!pending) pending = setTimeout(flush, 30);
  }

  new MutationObserver(schedule).observe(root, { subtree: true, childList: true, attributes: true, characterData: true });
  document.addEventListener("input", schedule, true);
  document.addEventListener("DOMContentLoaded", schedule);

  window.applyDesktop = applyDesktop;
  window.ostrelDesktop = { origin, theme, post, schedule, dom };
})
