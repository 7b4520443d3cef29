// SkillFinder.js: a resource page's "find" control opens the window's skill finder instead of the site's.
(() => {
  "use strict";
  const dom = window.ostrelDesktop.dom;
  document.addEventListener(
    "click",
    (event) => {
      const target = event.target;
      const control = target instanceof Element ? dom.closest(target, "[data-vemo-find]") : null;
      if (!control) return;
      event.preventDefault();
      event.stopPropagation();
      const message = { intent: "lookup", query: dom.attribute(control, "data-vemo-query") || "" };
      for (const [key, attribute] of [["id", "data-vemo-resource"], ["version", "data-vemo-version"]]) {
        const value = dom.attribute(control, attribute);
        if (value) message[key] = value;
      }
      message.priority = dom.attribute(control, "data-vemo-priority") === "yes" ? "yes" : "no";
      window.ostrelDesktop.post(message);
    },
    true
  );
})();
