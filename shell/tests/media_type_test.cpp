#include "shell/media_type.h"

#include <gtest/gtest.h>

#include <string>

using namespace tw;
using namespace tw::shell;

TEST(MediaType, ByRequestedExtensionElseByContentSignature) {
  const std::string html = "<!DOCTYPE html><html lang=\"en\">";
  const std::string png = "\x89PNG\r\n\x1A\n\0\0\0\rIHDR";
  const std::string ttf("\x00\x01\x00\x00\x00\x0F\x00\x80", 8);
  struct Case {
    std::string path;
    std::string content;
    std::string expected;
  };
  const Case cases[] = {
      {"/index.html", html, "text/html"},
      {"/static/js/entry-0123.js", "\"use strict\";", "text/javascript"},
      {"/metadata.json", "{}", "application/json"},
      {"/favicon.ico", std::string("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
      {"/static/css/app-0123.css", "body{}", "text/css"},
      {"/static/wasm/tallywise-0123.wasm", std::string("\0asm\1\0\0\0", 8), "application/wasm"},
      // The extension wins over the content.
      {"/static/js/entry-0123.js", html, "text/javascript"},
      // Route paths that fell back to the entry page.
      {"/settings", html, "text/html"},
      {"/settings", " \r\n\t<HTML>", "text/html"},
      {"/welcome", "\xEF\xBB\xBF<!doctype html>", "text/html"},
      {"/v1.2/settings", "<div class=\"x\">", "text/html"},
      {"/notes", "<!-- comment -->", "text/html"},
      // Signatures of the front end's images and its symbol font.
      {"/assets/images/icon.png", png, "image/png"},
      {"/assets/fonts/MaterialIcons-Regular.ttf", ttf, "application/font-sfnt"},
      // Nothing recognisable.
      {"/download", std::string("\0\0", 2), "application/octet-stream"},
      {"/notes.txt", "plain text", "application/octet-stream"},
      {"/page", "<htmlx>", "application/octet-stream"},
      {"/page", "<html", "application/octet-stream"},
      {"/empty", "", "application/octet-stream"},
      {"/static/js/ENTRY.JS", "x", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    std::span<const std::uint8_t> content(reinterpret_cast<const std::uint8_t*>(c.content.data()), c.content.size());
    EXPECT_EQ(mediaTypeFor(c.path, content), c.expected) << c.path << " with " << c.content;
  }
}
