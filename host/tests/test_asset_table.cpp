/*
 * Tests the embedded front-end table and the content security policy builder. The fixture
 * Brotli-compresses a few small files and lists them as entries. The table looks an entry up by
 * path and returns a status, a content type from the extension, and the decompressed body, which
 * the checks compare with the original text. HTML pages also get a policy meta tag inside their
 * head. The policy is built from the deployment hosts: each value is cut down to its origin, ports
 * are kept, and values that are not usable origins add nothing.
 */
#include "core/asset_table.h"
#include "core/csp.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace orvo;

namespace {

// Quality 5, default window, generic mode. The buffer is the encoder's worst-case size plus 16
// bytes of slack. size goes in as the capacity and comes back as the compressed length, so the
// resize trims the vector to the real data. EXPECT is used because gtest's ASSERT macros only work
// in functions that return void.
std::vector<unsigned char> pack(const std::string &text)
{
    std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
    std::vector<unsigned char> out(size);
    EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
        reinterpret_cast<const uint8_t *>(text.data()), &size, out.data()));
    out.resize(size);
    return out;
}

// A small embedded front end: a page, a module, a style sheet, a worklet and one damaged entry.
struct Fixture {
    // The upper-case HEAD tag, followed by the title, lets the start-page test check that the meta
    // tag lands between them even when the tag is not lower case.
    std::vector<unsigned char> html = pack("<!doctype html><html lang=\"bn\"><HEAD><title>Orvo Agent</title></HEAD>"
                                           "<body><div id=\"root\"></div></body></html>");
    std::vector<unsigned char> js = pack("export const x = 1;");
    std::vector<unsigned char> css = pack("body{margin:0}");
    // The length is given explicitly so the string keeps all eight bytes, NULs included; the size
    // check at the end of the first test relies on this.
    std::vector<unsigned char> wasm = pack(std::string("\0asm\1\0\0\0", 8));
    // These four bytes are not a Brotli stream, so serving this entry must give 404. The entries
    // below hold raw pointers into this object's own members, so a Fixture must stay where it was
    // built.
    const unsigned char broken[4] = {1, 2, 3, 4};
    std::vector<AssetEntry> entries {
        {"/index.html", html.data(), html.size()},
        {"/assets/index-abc123.js", js.data(), js.size()},
        {"/assets/index-abc123.css", css.data(), css.size()},
        {"/assets/mic-worklet-ff00.js", js.data(), js.size()},
        {"/assets/model.wasm", wasm.data(), wasm.size()},
        {"/assets/broken.js", broken, sizeof broken},
    };
};

TEST(AssetTable, ServesEachFileWithItsContentType)
{
    Fixture f;
    AssetTable table(f.entries, QStringLiteral("default-src 'self'"));
    struct Row {
        const char *path;
        const char *type;
    } rows[] = {
        {"/index.html", "text/html"},
        {"/assets/index-abc123.js", "text/javascript"},
        {"/assets/index-abc123.css", "text/css"},
        {"/assets/mic-worklet-ff00.js", "text/javascript"},
        {"/assets/model.wasm", "application/wasm"},
    };
    for (const auto &row : rows) {
        const ServedAsset a = table.serve(QString::fromUtf8(row.path));
        EXPECT_EQ(a.status, 200) << row.path;
        EXPECT_EQ(a.contentType.toStdString(), row.type) << row.path;
        EXPECT_FALSE(a.body.isEmpty()) << row.path;
    }
    // The entry holds compressed bytes, so this equality shows that serve returns the decompressed
    // text.
    EXPECT_EQ(table.serve(QStringLiteral("/assets/index-abc123.js")).body, QByteArray("export const x = 1;"));
    EXPECT_EQ(table.serve(QStringLiteral("/assets/model.wasm")).body.size(), 8);
}

// Every type of the table, by extension, in any letter case; no extension or one before the last
// slash is plain bytes.
TEST(AssetTable, ContentTypeOfEveryExtension)
{
    const struct {
        const char *path;
        const char *type;
    } rows[] = {
        {"/index.html", "text/html"},
        {"/a.js", "text/javascript"},
        {"/a.mjs", "text/javascript"},
        {"/a.css", "text/css"},
        {"/a.json", "application/json"},
        {"/a.svg", "image/svg+xml"},
        {"/a.png", "image/png"},
        {"/a.jpg", "image/jpeg"},
        {"/a.jpeg", "image/jpeg"},
        {"/a.gif", "image/gif"},
        {"/a.webp", "image/webp"},
        {"/favicon.ico", "image/x-icon"},
        {"/a.wasm", "application/wasm"},
        {"/a.woff2", "font/woff2"},
        {"/a.woff", "font/woff"},
        {"/a.ttf", "font/ttf"},
        {"/a.wav", "audio/wav"},
        {"/a.mp3", "audio/mpeg"},
        {"/a.txt", "text/plain"},
        {"/a.js.map", "application/json"},
        {"/model.onnx", "application/octet-stream"},
        {"/ASSETS/LOGO.SVG", "image/svg+xml"},
        {"/Fonts/Hind.WOFF2", "font/woff2"},
        {"/Index.HTML", "text/html"},
        {"/a.Json", "application/json"},
        {"/assets.v2/readme", "application/octet-stream"},
        {"/noext", "application/octet-stream"},
        {"/a.exe", "application/octet-stream"},
    };
    // "/a.js.map" maps to JSON, so only the last extension decides the type.
    for (const auto &row : rows)
        EXPECT_EQ(contentTypeForPath(row.path).toStdString(), row.type) << row.path;
}

TEST(AssetTable, StartPageCarriesThePolicyInsideHead)
{
    Fixture f;
    // Only the first two hosts are set; they are the ones expected in connect-src below. All other
    // hosts are empty.
    const QString policy
        = buildContentSecurityPolicy({"https://api.example.com", "wss://live.example.com", {}, {}, {}, {}});
    AssetTable table(f.entries, policy);
    // The bare root and a path with a query and fragment must both resolve to the same start page.
    for (const char *path : {"/", "/index.html", "/index.html?x=1#top"}) {
        const ServedAsset page = table.serve(QString::fromUtf8(path));
        ASSERT_EQ(page.status, 200) << path;
        const QByteArray body = page.body;
        const auto meta = body.indexOf("<meta http-equiv=\"Content-Security-Policy\"");
        ASSERT_GE(meta, 0) << path;
        EXPECT_GT(meta, body.indexOf("<HEAD>"));
        EXPECT_LT(meta, body.indexOf("<title>"));
        // script-src is fixed and does not depend on any host.
        EXPECT_TRUE(body.contains("script-src 'self' 'wasm-unsafe-eval'"));
        EXPECT_TRUE(body.contains("connect-src 'self' https://api.example.com wss://live.example.com"));
    }
    // Only HTML gets the policy.
    EXPECT_FALSE(table.serve(QStringLiteral("/assets/index-abc123.js")).body.contains("Content-Security-Policy"));
}

TEST(AssetTable, UnknownOrDamagedEntriesAreNotFound)
{
    Fixture f;
    AssetTable table(f.entries, QString());
    // The cases are a missing file, a directory, a path with "..", a case change (lookup is exact,
    // unlike content types), and an entry that fails to decompress.
    for (const char *path : {"/missing.js", "/assets/", "/assets/../index.html", "/INDEX.HTML", "/assets/broken.js"}) {
        const ServedAsset a = table.serve(QString::fromUtf8(path));
        EXPECT_EQ(a.status, 404) << path;
    }
}

TEST(AssetTable, PolicyMetaWithoutHeadStillLeads)
{
    // With no head tag the meta tag is put in front of the page. Either form of quoting inside the
    // content attribute is accepted.
    const QByteArray out = withPolicyMeta("<p>hi</p>", QStringLiteral("default-src 'self'"));
    EXPECT_TRUE(out.startsWith("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src &#39;self&#39;\">")
        || out.startsWith("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'\">"));
    EXPECT_TRUE(out.endsWith("<p>hi</p>"));
}

TEST(ContentSecurityPolicy, BuiltFromTheDeploymentHosts)
{
    PolicyHosts hosts;
    hosts.backendUrl = "https://backend.example.com/some/path";
    hosts.liveWsBase = "wss://live.example.com/ws";
    hosts.modelHubHosts = {"https://huggingface.co", "https://*.huggingface.co", "https://*.hf.co"};
    hosts.modelMirror = "https://cdn.example.net";
    hosts.fontStyleHost = "https://fonts.googleapis.com";
    hosts.fontFileHost = "https://fonts.gstatic.com";
    const QString policy = buildContentSecurityPolicy(hosts);
    // The backend's path is dropped and its origin also appears in img-src and media-src. Wildcard
    // hub hosts pass through unchanged. Six "; " separators give seven directives.
    EXPECT_EQ(policy.toStdString(),
        "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
        "connect-src 'self' https://backend.example.com wss://live.example.com https://huggingface.co "
        "https://*.huggingface.co https://*.hf.co https://cdn.example.net; "
        "style-src 'self' 'unsafe-inline' https://fonts.googleapis.com; "
        "font-src 'self' https://fonts.gstatic.com; "
        "img-src 'self' data: https://backend.example.com; "
        "media-src 'self' data: blob: https://backend.example.com");
}

// A backend on a port (the local stand-in) keeps its port: without it every request of the page
// to the backend would be blocked.
TEST(ContentSecurityPolicy, OriginsKeepTheirPorts)
{
    PolicyHosts hosts;
    hosts.backendUrl = "http://127.0.0.1:54321";
    hosts.liveWsBase = "ws://127.0.0.1:54321/live";
    hosts.fontFileHost = "https://fonts.example.com:8443/x";
    const QString policy = buildContentSecurityPolicy(hosts);
    EXPECT_TRUE(policy.contains(QStringLiteral("connect-src 'self' http://127.0.0.1:54321 ws://127.0.0.1:54321;")))
        << policy.toStdString();
    EXPECT_TRUE(policy.contains(QStringLiteral("img-src 'self' data: http://127.0.0.1:54321;")));
    EXPECT_TRUE(policy.endsWith(QStringLiteral("media-src 'self' data: blob: http://127.0.0.1:54321")));
    EXPECT_TRUE(policy.contains(QStringLiteral("font-src 'self' https://fonts.example.com:8443;")));
}

TEST(ContentSecurityPolicy, ConfigValuesCannotAddDirectives)
{
    PolicyHosts hosts;
    // A semicolon in a value could start a new directive. The count check below demands the same
    // six separators as a normal policy.
    hosts.backendUrl = "https://a.example.com; script-src *";
    hosts.liveWsBase = "not a url";
    const QString policy = buildContentSecurityPolicy(hosts);
    EXPECT_FALSE(policy.contains("script-src *"));
    EXPECT_EQ(policy.count(QLatin1Char(';')), 6);
}

} // namespace
