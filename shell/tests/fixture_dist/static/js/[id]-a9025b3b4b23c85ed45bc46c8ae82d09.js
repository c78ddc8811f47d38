// Fixture stand-in for a dynamic-route chunk; its file name needs percent-decoding.
window.fixture.define("record", (id) => [["h1", "Record " + id], ["p", "Loaded on demand"]]);
document.dispatchEvent(new Event("fixture-record-chunk"));
