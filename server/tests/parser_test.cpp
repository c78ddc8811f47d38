/*
 * Exercises the HTTP/1.x request parser and the percent-encoding helpers. A table drives parseHead
 * through well-formed heads, partial heads and many malformed ones, checking the resulting state
 * and, for errors, the status code. Further tests check that a parsed head splits the target into
 * path and query and derives keep-alive from the version and the Connection header. They also
 * check that parseRequest waits for the whole Content-Length body, reports how many bytes it
 * consumed so a pipelined request can be parsed from the rest, and that strict decoding refuses
 * malformed escapes.
 */
#include <gtest/gtest.h>

#include "lib/core/percent_encoding.h"

#include "server/src/http/parser.h"
#include "server/src/http/url.h"

namespace tw::server::http {
namespace {

// One table row: a label printed on failure, the raw bytes fed to the parser, the expected state,
// and the expected status, which is 0 when the state is not Error.
struct HeadCase {
  const char* name;
  std::string input;
  ParseState state;
  int status;  // for errors
};

TEST(ParseHead, AcceptsWellFormedAndRefusesTheRest) {
  // The statuses separate the kinds of refusal: 505 for an unsupported version, 411 when chunked
  // encoding stands in for a length, 417 for an unknown Expect, 431 for an oversized head and 414
  // for an overlong target. The unterminated case shows that the size limit applies before the
  // blank line arrives, so an endless head is refused rather than left Incomplete.
  const HeadCase cases[] = {
      {"simple", "GET /api/health HTTP/1.1\r\nHost: x\r\n\r\n", ParseState::Complete, 0},
      {"leading blank lines", "\r\n\r\nGET / HTTP/1.1\r\n\r\n", ParseState::Complete, 0},
      {"http 1.0", "GET / HTTP/1.0\r\n\r\n", ParseState::Complete, 0},
      {"partial head", "GET / HTTP/1.1\r\nHost: x\r\n", ParseState::Incomplete, 0},
      {"no path", "GET http://evil/ HTTP/1.1\r\n\r\n", ParseState::Error, 400},
      {"http2", "PRI * HTTP/2.0\r\n\r\n", ParseState::Error, 400},
      {"unknown version", "GET / HTTP/3.0\r\n\r\n", ParseState::Error, 505},
      {"garbage", "\x01\x02\x03 \x04 \x05\r\n\r\n", ParseState::Error, 400},
      {"space in target", "GET /a b HTTP/1.1\r\n\r\n", ParseState::Error, 400},
      {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", ParseState::Error, 400},
      {"space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", ParseState::Error, 400},
      {"control character in value",
       "GET / HTTP/1.1\r\nX-Device-Label: a\x01"
       "b\r\n\r\n",
       ParseState::Error, 400},
      {"folded header", "GET / HTTP/1.1\r\nA: b\r\n c\r\n\r\n", ParseState::Error, 400},
      {"bad length", "POST / HTTP/1.1\r\nContent-Length: 1x\r\n\r\n", ParseState::Error, 400},
      {"negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", ParseState::Error, 400},
      {"huge length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", ParseState::Error, 400},
      {"conflicting lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", ParseState::Error,
       400},
      {"chunked", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", ParseState::Error, 411},
      {"odd expectation", "POST / HTTP/1.1\r\nExpect: 42\r\n\r\n", ParseState::Error, 417},
      {"headers too large", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", ParseState::Error, 431},
      {"unterminated huge head", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a'), ParseState::Error, 431},
      {"target too long", "GET /" + std::string(9000, 'a') + " HTTP/1.1\r\n\r\n", ParseState::Error, 414},
  };
  for (const auto& c : cases) {
    // Default limits are used throughout, so the 20000-byte header and the 9000-character target
    // in the table exceed them.
    HeadResult r = parseHead(c.input, ParseLimits{});
    EXPECT_EQ(r.state, c.state) << c.name;
    // The status is compared only for errors; the 0 in Complete and Incomplete rows is never read.
    if (c.state == ParseState::Error) {
      EXPECT_EQ(r.errorStatus, c.status) << c.name;
    }
  }
}

TEST(ParseHead, SplitsTargetAndReadsConnectionSemantics) {
  // The path keeps its escapes undecoded ("%20" stays), the query excludes the '?', and the
  // upper-case header name is found by a lower-case lookup.
  HeadResult r = parseHead("GET /api/x%20y?a=1&b=2 HTTP/1.1\r\nCONNECTION: close\r\n\r\n", ParseLimits{});
  ASSERT_EQ(r.state, ParseState::Complete);
  EXPECT_EQ(r.request.path, "/api/x%20y");
  EXPECT_EQ(r.request.query, "a=1&b=2");
  EXPECT_EQ(r.request.headers.get("connection"), "close");
  EXPECT_FALSE(r.keepAlive);
  // Under HTTP/1.0 the connection stays open only when the client asks for it; without the header,
  // keepAlive is false.
  EXPECT_TRUE(parseHead("GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", {}).keepAlive);
  EXPECT_FALSE(parseHead("GET / HTTP/1.0\r\n\r\n", {}).keepAlive);
}

TEST(ParseRequest, WaitsForTheWholeBodyAndLeavesPipelinedBytes) {
  std::string two = "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /b HTTP/1.1\r\n\r\n";
  // The first 40 bytes hold the whole 39-byte head and one of the five body bytes, so the parser
  // must report Incomplete rather than a short body.
  RequestResult first = parseRequest(two.substr(0, 40), ParseLimits{}, 100);
  EXPECT_EQ(first.state, ParseState::Incomplete);
  RequestResult whole = parseRequest(two, ParseLimits{}, 100);
  ASSERT_EQ(whole.state, ParseState::Complete);
  EXPECT_EQ(whole.request.body, "hello");
  // consumed is 44 here (39 head bytes plus 5 body bytes), so the remaining view starts exactly at
  // "GET /b".
  RequestResult next = parseRequest(std::string_view(two).substr(whole.consumed), ParseLimits{}, 100);
  ASSERT_EQ(next.state, ParseState::Complete);
  EXPECT_EQ(next.request.path, "/b");
  // The third argument caps the body: a cap of 4 bytes against Content-Length 5 gives 413.
  EXPECT_EQ(parseRequest(two, ParseLimits{}, 4).errorStatus, 413);
}

TEST(PercentDecoding, DecodesSegmentsSeparatelyAndRefusesBadEscapes) {
  EXPECT_EQ(percentDecodeStrict("a%2Fb%20c"), "a/b c");
  // The second argument turns '+' into a space, as form encoding does; by default '+' is kept as
  // is.
  EXPECT_EQ(percentDecodeStrict("a+b", true), "a b");
  EXPECT_EQ(percentDecodeStrict("a+b"), "a+b");
  // These cover a lone '%', a single hex digit, and non-hex digits at the start and in the middle
  // of the text.
  for (const char* bad : {"%", "%4", "%zz", "abc%g0"}) EXPECT_FALSE(percentDecodeStrict(bad)) << bad;
  // The path is split on '/' before each segment is decoded, so an encoded slash stays inside its
  // segment.
  auto segments = decodePathSegments("/api/auth/sessions/s%2F1");
  ASSERT_TRUE(segments);
  EXPECT_EQ(segments->back(), "s/1");
  // A segment that decodes to a NUL byte makes the whole path fail.
  EXPECT_FALSE(decodePathSegments("/a/%00"));
  // The first "token" wins: "a%2Bb+c" decodes '%2B' to '+' and the bare '+' to a space, giving
  // "a+b c".
  EXPECT_EQ(queryParam("x=1&token=a%2Bb+c&token=2", "token"), "a+b c");
  // '~' passes through unescaped, while the space and '/' are escaped.
  EXPECT_EQ(percentEncode("a b/~"), "a%20b%2F~");
}

}  // namespace
}  // namespace tw::server::http
