// OstrelUI.js: marks the page as shown in the desktop window, so that the site's own layout can adapt.
(() => {
  "use strict";
  const root = document.documentElement;
  root.setAttribute("data-ostrel-window", "desktop");
})();
