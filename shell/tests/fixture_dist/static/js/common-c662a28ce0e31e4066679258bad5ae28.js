// Fixture stand-in for the common chunk: rendering helpers.
window.fixture.define("render", (parts) => {
  const root = document.getElementById("root");
  root.replaceChildren();
  for (const [tag, text, cls] of parts) {
    const el = document.createElement(tag);
    el.textContent = text;
    if (cls) el.className = cls;
    root.appendChild(el);
  }
});
