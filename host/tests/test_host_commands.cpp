/*
 * Tests the host's command decoding and its command list: what decodePcToolRequest accepts and its
 * exact error texts, the exact match for --hidden, the readers for always-on-top and link opening,
 * and that contract::kCommands matches the shared JSON list in the repository. Each test calls a
 * decoder directly on JSON built by the json helper, so no host runs.
 */
#include "core/commands.h"
#include "core/contract.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace orvo;

namespace {

// Wraps the text in brackets so that scalars and null can also be used as payloads.
QJsonValue json(const char *text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

struct DecodeCase {
    const char *payload;
    const char *error; // empty: accepted
};

// Lets gtest name a failing parameter by its payload text instead of printing raw bytes.
void PrintTo(const DecodeCase &c, std::ostream *os)
{
    *os << c.payload;
}

class PcToolDecode : public ::testing::TestWithParam<DecodeCase> { };

TEST_P(PcToolDecode, NamesTheKeyAtFault)
{
    const auto &c = GetParam();
    const auto result = decodePcToolRequest(json(c.payload));
    if (std::string(c.error).empty()) {
        // gtest evaluates the streamed message only when the assertion fails, so error() is read
        // only when there is no value.
        ASSERT_TRUE(result.has_value()) << result.error().toStdString();
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().toStdString(), c.error);
    }
}

// args may be any JSON value, even null, but must be present. name must be a string. Anything that
// is not an object gets one general message.
INSTANTIATE_TEST_SUITE_P(Table, PcToolDecode,
    ::testing::Values(DecodeCase {R"({"name":"system_info","args":{}})", ""},
        DecodeCase {R"({"name":"x","args":[1,2]})", ""}, // any JSON value; the tool's readers judge it
        DecodeCase {R"({"name":"x","args":null})", ""},
        DecodeCase {R"({"name":"system_info"})", "invalid pc_tool request: missing required key args"},
        DecodeCase {R"({"args":{}})", "invalid pc_tool request: missing required key name"},
        DecodeCase {R"({"name":42,"args":{}})", "invalid pc_tool request: key name must be a string"},
        DecodeCase {R"({"name":null,"args":{}})", "invalid pc_tool request: key name must be a string"},
        DecodeCase {R"("system_info")", "invalid pc_tool request: expected an object with keys name and args"},
        DecodeCase {R"([])", "invalid pc_tool request: expected an object with keys name and args"}));

TEST(PcToolDecode, KeepsNameAndArgsUnchanged)
{
    // The decoder keeps name case and argument types as given. y 1000.5 decodes here even though
    // the dispatcher would refuse it.
    const auto r = decodePcToolRequest(json(R"({"name":"Click","args":{"x":"250","y":1000.5}})"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->name, QStringLiteral("Click")); // case is the dispatcher's business
    EXPECT_EQ(r->args.toObject().value("x").toString(), QStringLiteral("250"));
    EXPECT_DOUBLE_EQ(r->args.toObject().value("y").toDouble(), 1000.5);
}

// Only an argument exactly equal to "--hidden", in any position, counts. Case, a single dash, "=1"
// and a leading space all fail.
TEST(HiddenFlag, ExactMatchInAnyPosition)
{
    struct Row {
        QStringList args;
        bool hidden;
    } rows[] = {
        {{"orvo-agent"}, false},
        {{"orvo-agent", "--hidden"}, true},
        {{"orvo-agent", "--verbose", "--hidden", "x"}, true},
        {{"orvo-agent", "--Hidden"}, false},
        {{"orvo-agent", "-hidden"}, false},
        {{"orvo-agent", "--hidden=1"}, false},
        {{"orvo-agent", " --hidden"}, false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(hasHiddenFlag(row.args), row.hidden) << row.args.join(' ').toStdString();
}

TEST(FacilityArguments, AlwaysOnTopNeedsABoolean)
{
    // Only a JSON boolean is read. The string "true" or a missing on gives no value.
    EXPECT_EQ(decodeAlwaysOnTop(json(R"({"on":true})")), true);
    EXPECT_EQ(decodeAlwaysOnTop(json(R"({"on":false})")), false);
    EXPECT_FALSE(decodeAlwaysOnTop(json(R"({"on":"true"})")));
    EXPECT_FALSE(decodeAlwaysOnTop(json(R"({})")));
}

// Accepted links are http(s) with a host, mailto with an address, and tel with an optional plus
// followed only by digits. Upper-case TEL passes. Spaces, parameters, queries, fragments,
// percent-escapes, "//" and a minus are all refused.
TEST(FacilityArguments, OpenerTakesOnlyWebMailAndPhoneLinks)
{
    struct Row {
        const char *url;
        bool ok;
    } rows[] = {
        {"https://example.com/a?b=c", true},
        {"http://127.0.0.1:8080/", true},
        {"mailto:owner@example.com", true},
        {"mailto:", false},
        {"MAILTO:", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"orvo://app/index.html", false},
        {"https://", false},
        {"not a url", false},
        {"tel:+8801712345678", true},
        {"tel:01712345678", true},
        {"TEL:+8801712345678", true},
        {"tel:", false},
        {"tel:+", false},
        {"tel:+880171234567a", false},
        {"tel:+880 1712 345678", false},
        {"tel:+8801712345678;ext=1", false},
        {"tel:+8801712345678?x=1", false},
        {"tel:+8801712345678#a", false},
        {"tel:%2B8801712345678", false},
        {"tel://8801712345678", false},
        {"tel:-1", false},
    };
    for (const auto &row : rows) {
        QJsonObject payload {{"url", QString::fromUtf8(row.url)}};
        EXPECT_EQ(decodeOpenUrl(payload).has_value(), row.ok) << row.url;
    }
    EXPECT_FALSE(decodeOpenUrl(json(R"({"url":5})")));
}

// Comparing as sets ignores order and duplicates. The file path is fixed at compile time from
// ORVO_REPO_ROOT.
TEST(Contract, SameCommandsAsTheSharedList)
{
    QFile f(QStringLiteral(ORVO_REPO_ROOT "/contract/host-commands.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject commands = QJsonDocument::fromJson(f.readAll()).object().value("commands").toObject();
    std::set<std::string> shared, ours;
    for (const auto &k : commands.keys())
        shared.insert(k.toStdString());
    for (auto c : contract::kCommands)
        ours.insert(std::string(c));
    EXPECT_EQ(ours, shared);
    // Unknown names are refused, and matching is case-sensitive.
    EXPECT_FALSE(contract::isKnownCommand("eval"));
    EXPECT_FALSE(contract::isKnownCommand("PC_TOOL"));
}

} // namespace
