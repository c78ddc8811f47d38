// Fixture stand-in for the entry chunk: routes by the page's own path, as the front end does.
(() => {
  const render = window.fixture.modules.render;
  const WASM = "/static/wasm/tallywise-4780a347f0e8982f67aab8e45d0177e8.wasm";
  const RECORD_CHUNK = "/static/js/%5Bid%5D-a9025b3b4b23c85ed45bc46c8ae82d09.js";
  const show = (path) => {
    if (path === "/" || path === "/welcome") {
      render([["span", "account_balance_wallet", "material-icons"], ["h1", "Welcome to Tallywise"], ["p", "Sign in to continue"]]);
    } else if (path === "/settings") {
      render([["span", "settings", "material-icons"], ["h1", "Settings"]]);
    } else if (path.startsWith("/record/")) {
      const s = document.createElement("script");
      s.src = RECORD_CHUNK;
      document.addEventListener("fixture-record-chunk", () => render(window.fixture.modules.record(path.slice(8))), { once: true });
      document.head.appendChild(s);
    } else {
      render([["span", "error", "material-icons"], ["h1", "Oops!"], ["p", "This screen does not exist."]]);
    }
  };
  // A signed-out start lands on the welcome route.
  if (location.pathname === "/") history.pushState({}, "", "/welcome");
  // Like the front end's router, a trailing slash names the same route.
  show(location.pathname.replace(/\/+$/, "") || "/");
  WebAssembly.instantiateStreaming(fetch(WASM))
    .then(({ instance }) => { document.body.dataset.wasm = String(instance.exports.answer()); })
    .catch((e) => { document.body.dataset.wasm = "failed: " + e; });
})();
