// Fixture stand-in for the front end's runtime chunk: a tiny module registry.
window.fixture = { modules: {}, define(name, fn) { this.modules[name] = fn; } };
