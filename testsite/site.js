// The test site's page API, shared by every page that follows the page contract (docs/page-contract.md):
// the theme preference, the community router, and small controls that tests and the demo use to change
// what a page shows (unread count, chat state, account).
(() => {
  "use strict";
  const root = document.documentElement;

  window.VemoTheme = {
    getPreference() {
      return localStorage.getItem("vemo-theme") || "system";
    },
    setPreference(preference) {
      localStorage.setItem("vemo-theme", preference);
      root.setAttribute("data-theme", preference);
    },
  };
  root.setAttribute("data-theme", window.VemoTheme.getPreference());
  // The preference is shared by every page of the site: one set in another window shows here too.
  window.addEventListener("storage", (event) => {
    if (event.key === "vemo-theme") root.setAttribute("data-theme", window.VemoTheme.getPreference());
  });

  window.CommunityRouter = {
    parse(target) {
      try {
        const url = new URL(target, location.href);
        if (url.origin !== location.origin || !url.pathname.startsWith("/community/")) return null;
        return { path: url.pathname, search: url.search };
      } catch (error) {
        return null;
      }
    },
  };

  const chat = () => document.querySelector("[data-vemo-chat]");
  window.VemoSite = {
    setUnread(text) {
      const badge = document.querySelector("[data-vemo-unread]");
      if (!badge) return;
      badge.setAttribute("data-vemo-unread", text);
      badge.textContent = text;
    },
    setChatState(state) {
      chat()?.setAttribute("data-vemo-chat-state", state);
    },
    setChat(id) {
      chat()?.setAttribute("data-vemo-chat-id", id);
    },
    draft() {
      return chat()?.querySelector("[data-vemo-chat-draft]")?.value ?? "";
    },
    // Switches the account without a new document, as a site that signs in by script does.
    async switchAccount(name) {
      await fetch("/account/switch?as=" + encodeURIComponent(name), { method: "POST" });
      root.setAttribute("data-vemo-account", name);
      root.setAttribute("data-vemo-operations", name === "admin" ? "yes" : "no");
    },
    openGallery() {
      document.querySelector("[data-vemo-gallery]")?.setAttribute("open", "");
    },
    closeGallery() {
      document.querySelector("[data-vemo-gallery]")?.removeAttribute("open");
    },
  };

  window.addEventListener("load", () => navigator.sendBeacon("/loaded", location.pathname));

  // ?hops=N loads the page again with N - 1 shortly after each load, N navigations in a row (the session
  // memory benchmark uses it).
  const hops = Number(new URLSearchParams(location.search).get("hops")) || 0;
  if (hops > 0) {
    window.addEventListener("load", () =>
      setTimeout(() => {
        const next = new URL(location.href);
        next.searchParams.set("hops", String(hops - 1));
        location.assign(next.href);
      }, 100));
  }

  // ?stream=N writes N pieces of an answer a second into the chat, as the AI page does while it streams a
  // reply (the window benchmarks use it).
  const streamRate = Number(new URLSearchParams(location.search).get("stream")) || 0;
  if (streamRate > 0) {
    window.addEventListener("load", () => {
      const answer = document.createElement("p");
      (chat() || document.body).append(answer);
      setInterval(() => {
        const piece = document.createElement("span");
        piece.textContent = "这是一段逐字写出的回答，";
        answer.append(piece);
        if (answer.childElementCount > 400) answer.firstElementChild.remove();
      }, 1000 / streamRate);
    });
  }
})();
