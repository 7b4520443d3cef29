// SkillFinder.js: a resource page's "find" control opens the window's skill finder instead of the site's.
(() => {
  "use strict";
  document.addEventListener(
    "click",
    (event) => {
      const control = event.target.closest && event.target.closest("[data-vemo-find]");
      if (!control) return;
      event.preventDefault();
      event.stopPropagation();
      const message = { intent: "lookup", query: control.getAttribute("data-vemo-query") || "" };
      for (const [key, attribute] of [["id", "data-vemo-resource"], ["version", "data-vemo-version"]]) {
        const value = control.getAttribute(attribute);
        if (value) message[key] = value;
      }
      message.priority = control.getAttribute("data-vemo-priority") === "yes" ? "yes" : "no";
      window.ostrelDesktop.post(message);
    },
    true
  );
})();
