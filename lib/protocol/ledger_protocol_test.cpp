// The ledger endpoints' bodies are read and written as text around the snapshot's own text, so
// these check the member scanner they stand on and the splicing of the few members beside it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/protocol/json.h"
#include "lib/protocol/ledger.h"

namespace tw::protocol {
namespace {

// Builds depth opening brackets then as many closing ones, so nested(3) is "[[[]]]": arrays nested
// three deep, which is how the cases reach the depth limit without spelling it out.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each case lists the members expected in text order: keys unescaped, and values as the raw text
// of the value, with inner white space and string quotes kept.
TEST(JsonMemberScan, FindsTopLevelMembersAndTheirTextWithoutDescending) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> members;
  };
  // The last case shows that the outer object counts as one level: kMaxJsonDepth - 1 arrays inside
  // it pass, while the next test refuses kMaxJsonDepth of them.
  const Case cases[] = {
      {"empty", " { } ", {}},
      {"scalars",
       R"({"a":1,"b":-0.5e+3,"c":true,"d":null,"e":"x"})",
       {{"a", "1"}, {"b", "-0.5e+3"}, {"c", "true"}, {"d", "null"}, {"e", R"("x")"}}},
      {"nested values are kept whole",
       R"({"s":{"k":[1,{"x":"}"}]},"n":2})",
       {{"s", R"({"k":[1,{"x":"}"}]})"}, {"n", "2"}}},
      {"quotes and brackets inside strings",
       R"({"t":"a\"}]b\\","u":"[{"})",
       {{"t", R"("a\"}]b\\")"}, {"u", R"("[{")"}}},
      {"white space around everything",
       "\n{ \"a\" :\t[ 1 , 2 ] ,\r\n\"b\" : { } }\n",
       {{"a", "[ 1 , 2 ]"}, {"b", "{ }"}}},
      {"escaped keys are unescaped",
       R"({"expected\u0052evision":4,"\u00e9\ud83d\ude00\n":0})",
       {{"expectedRevision", "4"}, {"\xC3\xA9\xF0\x9F\x98\x80\n", "0"}}},
      {"a lone surrogate in a key", R"({"\ud800x":1})", {{"\xEF\xBF\xBDx", "1"}}},
      {"repeated keys are all listed", R"({"a":1,"a":2})", {{"a", "1"}, {"a", "2"}}},
      {"nesting at the limit", "{\"a\":" + nested(kMaxJsonDepth - 1) + "}", {{"a", nested(kMaxJsonDepth - 1)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto scanned = scanJsonObject(c.text);
    // The scanner's message is printed on failure, so a broken case shows the reason it was
    // refused.
    ASSERT_TRUE(scanned) << scanned.error().message;
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& m : *scanned) got.emplace_back(m.key, std::string(m.value));
    EXPECT_EQ(got, c.members);
  }
  // findMemberSpan looks a key up among scanned members and returns the last member of that name,
  // or nullptr when no member has it.
  auto repeated = scanJsonObject(R"({"a":1,"b":0,"a":2})");
  ASSERT_TRUE(repeated);
  EXPECT_EQ(findMemberSpan(*repeated, "a")->value, "2") << "the last of repeated keys counts, as in JSON.parse";
  EXPECT_EQ(findMemberSpan(*repeated, "c"), nullptr);
}

// The messages split by how far the text gets. Anything that does not begin as an object (empty,
// blank, array, string, null) is kNotObject. An object that is cut short, has trailing text or
// breaks the grammar is kNotJson.
TEST(JsonMemberScan, RefusesMalformedTextOtherValuesAndDeepNesting) {
  constexpr const char* kNotJson = "The body is not valid JSON.";
  constexpr const char* kNotObject = "The body must be a JSON object.";
  struct Case {
    std::string text;
    const char* message;
  };
  // The number cases follow JSON's grammar: no leading zero, no bare point or exponent, no plus
  // sign and no NaN. The string cases refuse unknown escapes, bad hex digits, raw line breaks and
  // an escaped closing quote.
  const Case cases[] = {
      {"", kNotObject},
      {"  ", kNotObject},
      {"[1]", kNotObject},
      {"\"{}\"", kNotObject},
      {"null", kNotObject},
      {"{", kNotJson},
      {"{}}", kNotJson},
      {"{} x", kNotJson},
      {R"({"a":1,})", kNotJson},
      {R"({"a" 1})", kNotJson},
      {R"({a:1})", kNotJson},
      {R"({"a":[1,]})", kNotJson},
      {R"({"a":[1 2]})", kNotJson},
      {R"({"a":{"b"}})", kNotJson},
      {R"({"a":01})", kNotJson},
      {R"({"a":1.})", kNotJson},
      {R"({"a":-})", kNotJson},
      {R"({"a":1e})", kNotJson},
      {R"({"a":+1})", kNotJson},
      {R"({"a":NaN})", kNotJson},
      {R"({"a":tru})", kNotJson},
      {R"({"a":"x)", kNotJson},
      {R"({"a":"\x"})", kNotJson},
      {R"({"a":"\u12g4"})", kNotJson},
      {"{\"a\":\"line\nbreak\"}", kNotJson},
      {R"({"a":"x\"})", kNotJson},
      {"{\"a\":" + nested(kMaxJsonDepth) + "}", "The JSON body is nested too deeply."},
      {"{\"a\":" + nested(100000) + "}", "The JSON body is nested too deeply."},
  };
  for (const auto& c : cases) {
    auto scanned = scanJsonObject(c.text);
    // Only the first 40 characters are printed, since the deep cases run to 200000 brackets.
    ASSERT_FALSE(scanned) << c.text.substr(0, 40);
    EXPECT_EQ(scanned.error(), (DecodeError{ErrorCode::BadRequest, c.message})) << c.text.substr(0, 40);
  }
}

// jsonNumberText writes integral doubles without a fraction, so 3 is "3" and -0.0 is "0".
// Non-finite values have no JSON form and become null. 1e300, though integral, keeps its exponent
// form.
TEST(JsonNumbers, IntegralValuesAreWrittenAsIntegers) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {3, "3"},
      {-12, "-12"},
      {1765000000123, "1765000000123"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {std::numeric_limits<double>::infinity(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(jsonNumberText(value), text) << value;
  // jsonNumber reads a value's raw text as a number only when it is a JSON number within double
  // range; quoted digits and booleans give nullopt rather than a conversion.
  EXPECT_EQ(jsonNumber("-1.5e2"), -150.0);
  EXPECT_EQ(jsonNumber("1e400"), std::nullopt) << "beyond the double range";
  EXPECT_EQ(jsonNumber("\"3\""), std::nullopt);
  EXPECT_EQ(jsonNumber("true"), std::nullopt);
}

// encode places the snapshot text verbatim after "snapshot": with its escaped quotes untouched,
// and decode yields an answer equal to the one encoded.
TEST(LedgerProtocol, AnswersCarryTheSnapshotTextAsItStands) {
  const std::string snapshot = R"({"accounts":[{"id":"a","title":"Cash \"main\""}],"transactions":[]})";
  LedgerAnswer answer{snapshot, 7};
  const std::string text = answer.encode();
  EXPECT_EQ(text, "{\"snapshot\":" + snapshot + ",\"revision\":7}");
  auto back = LedgerAnswer::decode(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, answer);

  ClearLedgerAnswer cleared{snapshot, 8};
  auto clearedBack = ClearLedgerAnswer::decode(cleared.encode());
  ASSERT_TRUE(clearedBack);
  EXPECT_EQ(*clearedBack, cleared);
}

// Answers are read leniently. A snapshot that is missing or not an object reads as "{}". A
// revision that is a string, null or beyond range such as 1e400 reads as 0, while a fraction like
// 5.5 is kept. Only text that is not JSON is refused.
TEST(LedgerProtocol, AnswersReadLenientlyAsTheClientMust) {
  struct Case {
    const char* body;
    std::string snapshot;
    double revision;
  };
  const Case cases[] = {
      {R"({"snapshot":{"accounts":[]},"revision":"3"})", R"({"accounts":[]})", 0},
      {R"({"snapshot":null,"revision":4})", "{}", 4},
      {R"({"revision":5.5})", "{}", 5.5},
      {R"({"snapshot":[1],"revision":null})", "{}", 0},
      {R"({"snapshot":{},"revision":1e400})", "{}", 0},
  };
  for (const auto& c : cases) {
    auto read = LedgerAnswer::decode(c.body);
    ASSERT_TRUE(read) << c.body;
    EXPECT_EQ(read->snapshot, c.snapshot) << c.body;
    EXPECT_EQ(read->revision, c.revision) << c.body;
  }
  EXPECT_FALSE(LedgerAnswer::decode(R"({"snapshot":{)"));

  // The put answer is just as lenient: a quoted revision reads as nullopt and a quoted "true" as
  // false. Written out, its members come in alphabetical order, as the dumped text shows.
  EXPECT_EQ(PutLedgerAnswer::fromJson(Json::parse(R"({"revision":"2","blockedEmptyWipe":"true"})")).value(),
            (PutLedgerAnswer{std::nullopt, false}));
  EXPECT_EQ(PutLedgerAnswer{3}.toJson().dump(), R"({"blockedEmptyWipe":false,"revision":3})");
  EXPECT_EQ((PutLedgerAnswer{4, true}), PutLedgerAnswer::fromJson(PutLedgerAnswer{4, true}.toJson()).value());
  EXPECT_EQ(ImportLedgerAnswer{9}.toJson().dump(), R"({"revision":9})");
  EXPECT_EQ(ImportLedgerAnswer::fromJson(Json::parse(R"({"revision":9})")).value(), ImportLedgerAnswer{9});
}

// encode drops the snapshot's closing brace and outer white space, then appends the revision
// member, with a comma only when members precede it. Without a revision the object's text is
// unchanged. Text that is not an object is replaced by an object holding only the revision.
TEST(LedgerProtocol, PutSplicesTheRevisionIntoTheSnapshotObject) {
  struct Case {
    const char* name;
    std::string snapshot;
    std::optional<double> revision;
    std::string body;
  };
  const Case cases[] = {
      {"members", R"({"accounts":[]})", 3, R"({"accounts":[],"expectedRevision":3})"},
      {"empty object", "{}", 0, R"({"expectedRevision":0})"},
      {"empty object with blanks", " {\n } \n", 1, R"({"expectedRevision":1})"},
      {"blanks around members", "\n{\"a\":1}\n", 2, R"({"a":1,"expectedRevision":2})"},
      {"no revision", R"({"a":1})", std::nullopt, R"({"a":1})"},
      {"not an object", "[]", 5, R"({"expectedRevision":5})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutLedgerRequest request{c.snapshot, c.revision};
    EXPECT_EQ(request.encode(), c.body);
    auto back = PutLedgerRequest::decode(request.encode());
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->expectedRevision, c.revision);
  }
  // A member of that name already in the snapshot's text is outvoted by the one spliced in.
  auto stale = PutLedgerRequest::decode(PutLedgerRequest{R"({"expectedRevision":1,"a":[]})", 6}.encode());
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->expectedRevision, 6);
  // The decoded snapshot is the whole body, spliced member included, while expectedRevision comes
  // from the last member of that name.
  EXPECT_EQ(stale->snapshot, R"({"expectedRevision":1,"a":[],"expectedRevision":6})") << "the body is kept whole";
}

// Round trips keep the mode, including one with quotes that must be escaped. A default request
// encodes as replace with an empty snapshot and no expectedRevision member at all, and a clear
// request likewise omits an absent revision.
TEST(LedgerProtocol, ImportAndClearRequestsRoundTrip) {
  const ImportLedgerRequest cases[] = {
      {"replace", R"({"accounts":[{"id":"x"}]})", 12},
      {"replace", "{}", std::nullopt},
      {"merge \"later\"", "{}", 0.5},
  };
  for (const auto& request : cases) {
    const std::string text = request.encode();
    auto back = ImportLedgerRequest::decode(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->mode, request.mode);
    EXPECT_EQ(back->snapshot, request.snapshot);
    EXPECT_EQ(back->expectedRevision, request.expectedRevision);
  }
  EXPECT_EQ(ImportLedgerRequest{}.encode(), R"({"mode":"replace","snapshot":{}})");
  for (const ClearLedgerRequest& request : {ClearLedgerRequest{4}, ClearLedgerRequest{}}) {
    EXPECT_EQ(decode<ClearLedgerRequest>(encode(request)).value(), request);
  }
  EXPECT_EQ(encode(ClearLedgerRequest{4}), R"({"expectedRevision":4})");
}

TEST(LedgerProtocol, RequestReadersRefuseWhatTheServerMustNotTake) {
  using Reader = std::function<Decoded<bool>(std::string)>;
  // Each decoder is wrapped to yield Decoded<bool> so one table can hold all three; Case keeps a
  // reference to these lambdas, which outlive the cases array.
  const Reader put = [](std::string body) -> Decoded<bool> {
    auto read = PutLedgerRequest::decode(std::move(body));
    if (!read) return Unexpected{read.error()};
    return true;
  };
  const Reader import = [](std::string body) -> Decoded<bool> {
    auto read = ImportLedgerRequest::decode(body);
    if (!read) return Unexpected{read.error()};
    return true;
  };
  const Reader clear = [](std::string body) -> Decoded<bool> {
    auto read = decode<ClearLedgerRequest>(body);
    if (!read) return Unexpected{read.error()};
    return true;
  };
  struct Case {
    const char* type;
    const Reader& read;
    std::string body;
    const char* message;
  };
  // Requests are read strictly, unlike answers. A quoted or out-of-range revision is refused where
  // PutLedgerAnswer reads it as absent. Import names each missing or mistyped member, and put
  // still applies the depth limit to the whole body.
  const Case cases[] = {
      {"put", put, "", "The body must be a JSON object."},
      {"put", put, "[]", "The body must be a JSON object."},
      {"put", put, R"({"accounts":[})", "The body is not valid JSON."},
      {"put", put, R"({"expectedRevision":"3"})", "\"expectedRevision\" must be a number."},
      {"put", put, R"({"expectedRevision":1e999})", "\"expectedRevision\" must be a number."},
      {"put", put, "{\"accounts\":" + nested(kMaxJsonDepth) + "}", "The JSON body is nested too deeply."},
      {"import", import, R"({"snapshot":{}})", "\"mode\" is missing."},
      {"import", import, R"({"mode":1,"snapshot":{}})", "\"mode\" must be a string."},
      {"import", import, R"({"mode":"replace"})", "\"snapshot\" is missing."},
      {"import", import, R"({"mode":"replace","snapshot":null})", "\"snapshot\" must be an object."},
      {"import", import, R"({"mode":"replace","snapshot":{},"expectedRevision":true})",
       "\"expectedRevision\" must be a number."},
      {"clear", clear, R"({"expectedRevision":[]})", "\"expectedRevision\" must be a number."},
  };
  for (const auto& c : cases) {
    auto read = c.read(c.body);
    ASSERT_FALSE(read) << c.type << " " << c.body.substr(0, 50);
    EXPECT_EQ(read.error(), (DecodeError{ErrorCode::BadRequest, c.message})) << c.type << " " << c.body.substr(0, 50);
  }
  // A null revision is taken as absent, and an empty body is refused for put but accepted for
  // clear.
  EXPECT_TRUE(put(R"({"expectedRevision":null})")) << "null counts as absent";
  EXPECT_TRUE(clear("")) << "a clear without a revision may send nothing";
}

}  // namespace
}  // namespace tw::protocol
